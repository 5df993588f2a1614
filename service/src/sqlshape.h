#pragma once
// The pieces of SQL text that both stores build from compiled names: column lists, the WHERE part
// of a document filter and statistics columns. Request text only ever picks a name by position
// and reaches the database as a bound value.
#include "storage.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace svc::sqlshape {

// How a store writes what differs between SQL dialects.
// Statements are written with SQLite's numbered placeholders (?1, ?2 ...), which the PostgreSQL
// store turns into its own ($1, $2 ...).
struct Dialect {
    const char* like;          // the ASCII-case-blind LIKE: "LIKE" or "ILIKE"
    // The sum of num(column) is sumOpen + column + sumClose: a total past the largest double is
    // infinite (which the methods refuse) rather than an error of the database.
    const char* sumOpen;
    const char* sumClose;
    // A text's size in bytes: bytesOpen + column + bytesClose.
    const char* bytesOpen;
    const char* bytesClose;
    // The statement that hands out the next module id (1001 and up).
    const char* nextModuleId;
};
inline constexpr Dialect kSqlite{"LIKE", "sum(num(", "))", "length(CAST(", " AS BLOB))",
                                 "SELECT max(1000, coalesce(max(id), 0)) + 1 FROM module"};
inline constexpr Dialect kPostgres{"ILIKE", "num_total(sum(num(", ")::numeric))", "octet_length(", ")",
                                   "SELECT nextval(pg_get_serial_sequence('module', 'id'))"};

const std::array<std::string, 28>& headColumns();  // f1..f28
const std::array<std::string, 21>& lineColumns();  // txt1..txt21

// "p.a<suffix>, p.b<suffix>, ..."
std::string joined(const std::string& prefix, const std::string* names, size_t n, const char* suffix = "");
// `%`, `_` and the escape character itself taken literally inside LIKE ... ESCAPE '\'.
std::string containsPattern(const std::string& s);

template <size_t N>
std::vector<std::string> pick(const std::array<std::string, N>& all, const std::vector<int>& positions)
{
    std::vector<std::string> v;
    for (int p : positions) {
        if (p < 0 || static_cast<size_t>(p) >= N)
            throw std::out_of_range("column position");
        v.push_back(all[static_cast<size_t>(p)]);
    }
    return v;
}

// The WHERE part of a document filter over "document d" (and "doc_line l" when `lines`): the
// account is parameter 1, the module parameter 2, `texts` the ones after them, in order.
struct Where {
    std::string sql;
    std::vector<std::string> texts;
};
Where whereOf(const DocumentFilter& f, bool lines, const Dialect& dialect);

std::string columnOf(DocumentFilter::Source source, int column);
// A group or sum column: the column, or its first characters.
std::string statColumn(const StatColumn& c);
// The total of a column's numbers (0 for no rows).
std::string numSum(const Dialect& dialect, const std::string& column);

// The statement of a quick-input list over `from` (which names the document "d"): distinct
// combinations of `names` (each with `prefix`), the first one not empty and like parameter 3,
// account parameter 1, module parameter 2, the count parameter 4.
std::string choicesSql(const std::string& from, const std::string& prefix, const std::vector<std::string>& names,
                       const Dialect& dialect);

// A statistic's statement: groups and sums over heads, or lines joined to their heads, as many
// rows as parameter `limitParam` says.
std::string statisticsSql(const Dialect& dialect, const Where& w, bool lines, const std::vector<StatColumn>& groups,
                          const std::vector<StatColumn>& sums, int limitParam);

// Abuse counters. An attempt under parameter 1 at parameter 2 counted as a failure (from one again
// when the last came before parameter 3) unless the count must wait: parameter 4 free failures,
// then parameter 5 seconds doubled per further failure, at most parameter 6. Returns the count
// when counted, no row when it must wait.
std::string startAttemptSql(const Dialect& dialect);
// One event under parameter 1 at parameter 2 in a window that started after parameter 3 (else a
// new window starts), counted up to one past the limit (parameter 4); returns the count.
std::string allowEventSql(const Dialect& dialect);
// How long an event window's row is kept after it started: longer than any window in use.
inline constexpr int64_t kEventWindowKept = 2 * 24 * 3600;

// The bytes an account's quota counts: the text of a document's, a line's or a module's
// columns, over the row named `row` ("NEW", "OLD", "d" ...).
enum class UsageOf { Document, Line, Module };
std::string usageBytes(const Dialect& dialect, UsageOf what, const std::string& row);
// Fills account_usage from what every account keeps now (a new table over existing data).
std::string usageFillSql(const Dialect& dialect);

} // namespace svc::sqlshape
