#pragma once
// What the statistics pages know without a window: the columns a module offers for grouping,
// summing and conditions, the saved definitions and their set, the request lines, and the
// chart's points read from a reply.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace stats {

// Which documents a page (or tab) totals.
enum class Scope { One, TwoHeads, TwoLines };

// A caption shown in a list and the expression or key behind it.
struct Candidate {
    QString caption;
    QString expr;
    bool operator==(const Candidate&) const = default;
};

// The lists a scope offers, built from the module layout `mjson`.
struct Candidates {
    QVector<Candidate> groups;      // the three date groupings first
    QVector<Candidate> sums;
    QVector<Candidate> conditions;  // advanced-search fields, "制单人" = fname last
};

// Builds the lists for `scope`. An entry of the layout that is missing, or whose caption or
// visible flag has the wrong type, ends the building there; what was built stays (and the
// author entry is then not added).
Candidates BuildCandidates(const Json& mjson, Scope scope);

// The definition built from the editor: `group` and `sum` in the order given, `x`/`y` as the
// chart boxes show them. Member names are the expressions, values the captions.
Json BuildDefinition(const QString& title, const QVector<Candidate>& groups, const QVector<Candidate>& sums,
                     const QString& x, const QString& y);

// The `title` of a definition, "" when absent or not a string.
QString DefinitionTitle(const Json& definition);
// `x`/`y` of a definition as text, "" when absent or not a string.
QString DefinitionText(const Json& definition, const char* key);

// The stored set as a page keeps it. One-part: the array, or `fallback` when the reply holds
// no array. Two-part: an object with the arrays `farr` and `sarr`; a missing or mistyped
// member becomes an empty array so that a save or delete on that tab has one to change.
Json OneSetFrom(const Json& mselect, const Json& fallback);
Json TwoSetFrom(const Json& mselect, const Json& fallback);
inline Json EmptySet(Scope scope)
{
    return scope == Scope::One ? Json::array() : Json{{"farr", Json::array()}, {"sarr", Json::array()}};
}

// The array of `set` that a scope's definitions live in.
Json& DefinitionsOf(Json& set, Scope scope);
const Json& DefinitionsOf(const Json& set, Scope scope);

// Removes the definition at `position` (0-based); false when there is none there.
bool RemoveDefinitionAt(Json& definitions, int position);

// An advanced-search condition on the wire: key + op + "!*" + value when a field is chosen and
// the value is not blank (the value itself is sent as typed); otherwise "".
QString ConditionWire(const QString& key, const QString& op, const QString& value);

// The method of a scope's statistics request.
QString ChartMethod(Scope scope);

// Lines of a statistics request. A plain search or preview carries `xlike` (trimmed here);
// an advanced search carries `xkey1`/`xkey2` and no `xlike`.
struct ChartRequest {
    Scope scope = Scope::One;
    Json definition;
    QString sdate, edate, module;
    bool advanced = false;
    QString keyword;
    QString xkey1, xkey2;
};
QStringList ChartParams(const ChartRequest& r, const QString& token, const QString& t);

// One bar: x is its position, y its height, label the text under it.
struct ChartPoint {
    double x = 0;
    double y = 0;
    QString label;
};
// Bars from the reply's rows, in order, up to the first row that lacks the `x` or `y` caption as
// a string or whose height is no number (read with '.' as the only separator).
QVector<ChartPoint> ChartPointsFromRows(const Json& items, const QString& xCaption, const QString& yCaption);

// The chart's window of visible bars never drops below one.
int ClampChartWindow(int bars);

// The file name offered when a chart is saved, for the given local time.
QString ChartFileName(const QDateTime& local);

} // namespace stats

// Definitions ride in list entries and test tables.
Q_DECLARE_METATYPE(Json)
