/*
 * Builds the SQL text that the SQLite and PostgreSQL stores share, always from fixed column names,
 * so request data only chooses a column by its position. Every placeholder is written in the
 * numbered form "?n" no matter which Dialect is passed. whereOf and statisticsSql produce the
 * filter and statistics statements. startAttemptSql and allowEventSql produce single upsert
 * statements for the abuse counters. usageBytes and usageFillSql produce the byte totals that
 * account quotas count.
 */
#include "sqlshape.h"

#include "common/text.h"

#include <stdexcept>

namespace svc::sqlshape {

namespace {

// Makes N names counting up from 1, e.g. numbered<3>("f") gives "f1", "f2", "f3".
template <size_t N>
std::array<std::string, N> numbered(const char* prefix)
{
    std::array<std::string, N> a;
    for (size_t i = 0; i < N; ++i)
        a[i] = prefix + std::to_string(i + 1);
    return a;
}

// The dialect is ignored here: every statement gets SQLite-style "?n", and the other store is
// expected to rewrite those.
std::string param(const Dialect&, size_t n) { return "?" + std::to_string(n); }

} // namespace

const std::array<std::string, 28>& headColumns()
{
    // Built once, on the first call, and shared by every later caller.
    static const auto names = numbered<28>("f");
    return names;
}

const std::array<std::string, 21>& lineColumns()
{
    static const auto names = numbered<21>("txt");
    return names;
}

// No separator comes before the first item, so one name with prefix "d." gives just "d.f1"; when n
// is 0 the result is an empty string.
std::string joined(const std::string& prefix, const std::string* names, size_t n, const char* suffix)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += (i ? ", " : "") + prefix + names[i] + suffix;
    return s;
}

// Wraps the text for a substring match with backslash as the escape, e.g. "a_b%" becomes
// "%a\_b\%%", so wildcard characters typed by the user match only themselves.
std::string containsPattern(const std::string& s)
{
    std::string p = "%";
    for (char c : s) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + "%";
}

std::string columnOf(DocumentFilter::Source source, int column)
{
    switch (source) {
    case DocumentFilter::Source::Head:
        return "d." + headColumns().at(static_cast<size_t>(column));
    case DocumentFilter::Source::Line:
        return "l." + lineColumns().at(static_cast<size_t>(column));
    case DocumentFilter::Source::Author:
        return "d.fname";
    }
    throw std::logic_error("column source");
}

// An empty from, to or contains adds no term; only conditions and non-empty texts extend the
// clause beyond the account and module check.
Where whereOf(const DocumentFilter& f, bool lines, const Dialect& dialect)
{
    Where w;
    w.sql = " WHERE d.account_id = " + param(dialect, 1) + " AND d.module_id = " + param(dialect, 2);
    // Each bound text takes the next number after the two fixed ones: the first text is ?3. For
    // example, with from and contains set, from becomes ?3 and the pattern ?4.
    auto bind = [&](const std::string& v) {
        w.texts.push_back(v);
        return param(dialect, w.texts.size() + 2);
    };
    // from and to compare d.f1 as text, so the ordering is that of strings and not of numbers.
    if (!f.from.empty())
        w.sql += " AND d.f1 >= " + bind(f.from);
    if (!f.to.empty())
        w.sql += " AND d.f1 <= " + bind(f.to);
    if (!f.contains.empty()) {
        // The pattern is bound once, and the same placeholder is reused in every LIKE term of the
        // OR group.
        const std::string p = bind(containsPattern(f.contains));
        const std::string like = std::string(" ") + dialect.like + " " + p + " ESCAPE '\\'";
        w.sql += " AND (d.fname" + like;
        // Only the first headFields head columns are searched; a count above 28 throws from at().
        for (int i = 0; i < f.headFields; ++i)
            w.sql += " OR d." + headColumns().at(static_cast<size_t>(i)) + like;
        if (lines && f.containsInLines)
            for (const auto& c : lineColumns())
                w.sql += " OR l." + c + like;
        w.sql += ")";
    }
    for (const auto& c : f.conditions) {
        // A line column is only reachable when `lines` joins doc_line as "l", so asking for one
        // without it is refused instead of producing broken SQL.
        if (c.source == DocumentFilter::Source::Line && !lines)
            throw std::logic_error("line condition without lines");
        std::string left = columnOf(c.source, c.column);
        const std::string right = bind(c.value);
        // For numeric comparisons both the column and the bound value go through num(), so they
        // are compared as numbers rather than as text.
        if (c.numeric)
            left = "num(" + left + ")";
        // Any op that is not Equal, NotEqual or Greater becomes " < ".
        const char* op = c.op == DocumentFilter::Op::Equal ? " = "
            : c.op == DocumentFilter::Op::NotEqual          ? " <> "
            : c.op == DocumentFilter::Op::Greater           ? " > "
                                                            : " < ";
        w.sql += " AND " + left + op + (c.numeric ? "num(" + right + ")" : right);
    }
    return w;
}

std::string statColumn(const StatColumn& c)
{
    const std::string col = columnOf(c.source, c.column);
    // A positive prefix keeps only the first characters, e.g. prefix 3 on Head column 1 gives
    // "substr(d.f2, 1, 3)"; a prefix of 0 or less uses the whole column.
    return c.prefix > 0 ? "substr(" + col + ", 1, " + std::to_string(c.prefix) + ")" : col;
}

std::string choicesSql(const std::string& from, const std::string& prefix, const std::vector<std::string>& names,
                       const Dialect& dialect)
{
    const std::string cols = joined(prefix, names.data(), names.size());
    // names.front() requires at least one name; the first name must be non-empty and must match
    // the pattern.
    const std::string first = prefix + names.front();
    // Grouping by all the names gives distinct combinations, and ordering by max(d.id) puts the
    // combinations from the newest documents first.
    return "SELECT " + cols + " " + from + " WHERE d.account_id = " + param(dialect, 1) + " AND d.module_id = "
        + param(dialect, 2) + " AND " + first + " <> '' AND " + first + " " + dialect.like + " " + param(dialect, 3)
        + " ESCAPE '\\' GROUP BY " + cols + " ORDER BY max(d.id) DESC LIMIT " + param(dialect, 4);
}

std::string numSum(const Dialect& dialect, const std::string& column)
{
    // With kSqlite this is "coalesce(sum(num(col)), 0)", which makes a selection with no rows sum
    // to 0 instead of NULL.
    return std::string("coalesce(") + dialect.sumOpen + column + dialect.sumClose + ", 0)";
}

std::string statisticsSql(const Dialect& dialect, const Where& w, bool lines, const std::vector<StatColumn>& groups,
                          const std::vector<StatColumn>& sums, int limitParam)
{
    std::vector<std::string> g, sm;
    for (const auto& c : groups)
        g.push_back(statColumn(c));
    for (const auto& c : sums)
        sm.push_back(numSum(dialect, statColumn(c)));
    std::string select = text::join(g, ", ");
    if (!sm.empty())
        select += ", " + text::join(sm, ", ");
    // With lines, each line is one row carrying its head's columns, so sums count per line.
    const std::string from = lines ? " FROM doc_line l JOIN document d ON d.id = l.document_id" : " FROM document d";
    const std::string groupBy = text::join(g, ", ");
    // The grouped expressions are used as written in SELECT, GROUP BY and ORDER BY, so prefixes
    // group the same way they display; limitParam must be the first number after the WHERE
    // clause's placeholders.
    return "SELECT " + select + from + w.sql + " GROUP BY " + groupBy + " ORDER BY " + groupBy + " LIMIT "
        + param(dialect, static_cast<size_t>(limitParam));
}

std::string startAttemptSql(const Dialect& d)
{
    // A count whose last failure came before parameter 3 is reset to 1, and such an attempt is
    // always counted.
    const std::string forgotten = "failure_count.last_at < " + param(d, 3);
    const std::string doublings = "CAST(failure_count.failures - " + param(d, 4) + " AS INTEGER)";
    const std::string doubled = "(CAST(" + param(d, 5) + " AS BIGINT) << " + doublings + ")";
    // Example with parameter 4 = 3, parameter 5 = 60 and parameter 6 = 3600: at 5 failures there
    // are 2 doublings, so the wait is 60 << 2 = 240 seconds. Twenty or more doublings, or a result
    // above 3600, give 3600.
    const std::string delay = "CASE WHEN failure_count.failures < " + param(d, 4) + " THEN 0 WHEN " + doublings
        + " >= 20 OR " + doubled + " > " + param(d, 6) + " THEN " + param(d, 6) + " ELSE " + doubled + " END";
    // The row's lock orders attempts made at once: each sees the count the one before it left.
    return "INSERT INTO failure_count(key, failures, last_at) VALUES (" + param(d, 1) + ", 1, " + param(d, 2)
        + ") ON CONFLICT(key) DO UPDATE SET failures = CASE WHEN " + forgotten
        + " THEN 1 ELSE failure_count.failures + 1 END, last_at = " + param(d, 2) + " WHERE " + forgotten
        + " OR failure_count.last_at + " + delay + " <= " + param(d, 2) + " RETURNING failures";
}

std::string allowEventSql(const Dialect& d)
{
    // A window counts as expired when it started at or before parameter 3, i.e. now minus the
    // window length. A new event then sets the count back to 1 and moves window_start to now.
    const std::string expired = "event_window.window_start <= " + param(d, 3);
    // Once the count passes the limit it stays there, e.g. with limit 5 it goes 1 through 6 and
    // then holds at 6, so constant tries cannot make it grow without bound.
    return "INSERT INTO event_window(key, window_start, events) VALUES (" + param(d, 1) + ", " + param(d, 2)
        + ", 1) ON CONFLICT(key) DO UPDATE SET events = CASE WHEN " + expired
        + " THEN 1 WHEN event_window.events > " + param(d, 4)
        + " THEN event_window.events ELSE event_window.events + 1 END, window_start = CASE WHEN " + expired
        + " THEN " + param(d, 2) + " ELSE event_window.window_start END RETURNING events";
}

std::string usageBytes(const Dialect& d, UsageOf what, const std::string& row)
{
    // These lists are built once; documents count fno, fuser, fname and f1..f28.
    static const std::vector<std::string> documentColumns = [] {
        std::vector<std::string> v{"fno", "fuser", "fname"};
        v.insert(v.end(), headColumns().begin(), headColumns().end());
        return v;
    }();
    static const std::vector<std::string> lineCols(lineColumns().begin(), lineColumns().end());
    static const std::vector<std::string> moduleColumns{"mtitle", "mclass", "mbtn",    "musers",     "madmin",
                                                        "mjson",  "mprint", "mselect", "pub_mother", "pub_url"};
    const auto& columns = what == UsageOf::Document ? documentColumns
        : what == UsageOf::Line                     ? lineCols
                                                    : moduleColumns;
    // With kSqlite this yields "(0 + length(CAST(d.fno AS BLOB)) + ...)", the byte size of each
    // column added together; the leading 0 makes the expression valid for any list.
    std::string e = "(0";
    for (const auto& c : columns)
        e += std::string(" + ") + d.bytesOpen + row + "." + c + d.bytesClose;
    return e + ")";
}

std::string usageFillSql(const Dialect& d)
{
    // Each account's bytes are its documents, its lines (joined to their heads for the account)
    // and its modules; each subquery is coalesced to 0 so an account with no rows gets 0 rather
    // than NULL.
    return "INSERT INTO account_usage(account_id, bytes) SELECT a.id,"
           " coalesce((SELECT sum" + usageBytes(d, UsageOf::Document, "d") + " FROM document d WHERE d.account_id = a.id), 0)"
           " + coalesce((SELECT sum" + usageBytes(d, UsageOf::Line, "l") + " FROM doc_line l JOIN document d"
           " ON d.id = l.document_id WHERE d.account_id = a.id), 0)"
           " + coalesce((SELECT sum" + usageBytes(d, UsageOf::Module, "m") + " FROM module m WHERE m.account_id = a.id), 0)"
           " FROM account a";
}

} // namespace svc::sqlshape
