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
struct Dialect {
    char placeholder;          // '?' (?1, ?2 ...) or '$' ($1, $2 ...)
    const char* like;          // the ASCII-case-blind LIKE: "LIKE" or "ILIKE"
    // The sum of num(column) is sumOpen + column + sumClose: a total past the largest double is
    // infinite (which the methods refuse) rather than an error of the database.
    const char* sumOpen;
    const char* sumClose;
};
inline constexpr Dialect kSqlite{'?', "LIKE", "sum(num(", "))"};
inline constexpr Dialect kPostgres{'$', "ILIKE", "num_total(sum(num(", ")::numeric))"};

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

// A statistic's statement: groups and sums over heads, or lines joined to their heads.
std::string statisticsSql(const Dialect& dialect, const Where& w, bool lines, const std::vector<StatColumn>& groups,
                          const std::vector<StatColumn>& sums, int limit);

} // namespace svc::sqlshape
