#pragma once
// What the statistics pages know without a window: the columns a module offers for grouping,
// summing and conditions, the saved definitions and their set, which tab keeps what, every
// request's lines, what the replies say, and the chart's points read from a reply.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <nlohmann/json.hpp>
#include <optional>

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

// The scope of a page's tab: the one-part page has one tab; the two-part page the heads (0) and
// the lines (1).
Scope ScopeOfTab(bool twoPart, int tab);
// The settings key (in the module's section) that remembers a scope's chosen definition.
QString SelectionKey(Scope scope);
// The entry to choose again in a box of `definitions` entries after its prompt, from the stored
// index (the prompt counts as 0); nothing when the stored index names no definition.
std::optional<int> SavedChoice(int stored, int definitions);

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

// The `title` of a definition as text (jsonv::memberText), "" when absent.
QString DefinitionTitle(const Json& definition);
// `x`/`y` of a definition as text (jsonv::memberText), "" when absent.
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

// What the page keeps of a definitions reply, from what it kept before: the set (`OneSetFrom` or
// `TwoSetFrom` by the page's scope) and the layout (the one-part page takes `mjson` as it comes,
// the two-part page only an object).
Json SetFrom(Scope pageScope, const Json& mselect, const Json& before);
Json LayoutFrom(Scope pageScope, const Json& mjson, const Json& before);

// The array of `set` that a scope's definitions live in.
Json& DefinitionsOf(Json& set, Scope scope);
const Json& DefinitionsOf(const Json& set, Scope scope);

// Removes the definition at `position` (0-based); false when there is none there.
bool RemoveDefinitionAt(Json& definitions, int position);

// An advanced-search condition on the wire: key + op + "!*" + value when a field is chosen and
// the value is not blank (the value itself is sent as typed); otherwise "".
QString ConditionWire(const QString& key, const QString& op, const QString& value);

// The key of the first condition whose caption is `caption`; "" when there is none.
QString KeyOfCaption(const QVector<Candidate>& conditions, const QString& caption);

// The request for the module's layout and stored set, and the one that stores the set with
// `report` as the word the service answers with.
QStringList DefinitionsRequestLines(const QString& module, const QString& token, const QString& t);
QStringList StoreRequestLines(const Json& set, const QString& report, const QString& module, const QString& token,
                              const QString& t);
// What a store reply says: the message to show, and whether the set was stored. Nothing for text
// that is not JSON or lacks a member the answer needs.
struct StoreOutcome {
    QString message;
    bool stored = false;
};
std::optional<StoreOutcome> ReadStoreReply(const QString& reply);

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
