/*
 * Window-free helpers for the statistics pages. They turn the module layout into candidate lists,
 * build and read definitions, give the stored set its per-scope shape, and compose request lines
 * and read replies. No function keeps state between calls: the page passes its own Json members in
 * and stores what comes back.
 */
#include "documents/statistics/statlogic.h"
#include "documents/statistics/stattexts.h"
#include "documents/template/moduletemplate.h"

#include "core/qtext.h"
#include "core/webrequest.h"

#include "common/jsonvalue.h"

namespace stats {

namespace {

// Group expressions that format field f1 by year and month, and by year alone; the day grouping
// uses f1 unchanged.
const QString kMonth = QStringLiteral("DATE_FORMAT(f1,'%Y-%m')");
const QString kYear = QStringLiteral("DATE_FORMAT(f1,'%Y')");

// Caption of a visible layout entry; nothing for a hidden one. A missing entry or a key of the
// wrong type throws, which ends the building.
std::optional<QString> visibleCaption(const Json& mjson, const QString& key)
{
    // The layout is looked up by the UTF-8 form of the key, and at() throws when it is absent.
    const Json& entry = mjson.at(qtext::utf8(key));
    if (!mtpl::RequiredFlag(entry, "visible"))
        return std::nullopt;
    return mtpl::RequiredText(entry, "caption");
}

} // namespace

Scope ScopeOfTab(bool twoPart, int tab)
{
    // A one-part page ignores the tab. On a two-part page tab 1 is the lines, and any other value
    // is the heads.
    if (!twoPart)
        return Scope::One;
    return tab == 1 ? Scope::TwoLines : Scope::TwoHeads;
}

QString SelectionKey(Scope scope)
{
    switch (scope) {
    case Scope::One:
        return QStringLiteral("tjsel");
    case Scope::TwoHeads:
        return QStringLiteral("ftjsel");
    case Scope::TwoLines:
        return QStringLiteral("stjsel");
    }
    // Reached only for a value outside the enum, which gets an empty key.
    return {};
}

std::optional<int> SavedChoice(int stored, int definitions)
{
    // Valid stored indexes are 1..definitions. With 2 definitions, a stored 3, or a stored 0 (the
    // prompt), gives nothing.
    return stored > 0 && stored <= definitions ? std::optional<int>(stored) : std::nullopt;
}

Candidates BuildCandidates(const Json& mjson, Scope scope)
{
    Candidates c;
    // The date groupings are set before the try block, so they lead the groups even when a broken
    // entry ends the building.
    c.groups = {{text::ByDay, QStringLiteral("f1")}, {text::ByMonth, kMonth}, {text::ByYear, kYear}};
    try {
        // Only the lines tab offers the columns, and each visible column goes to all three lists.
        if (scope == Scope::TwoLines) {
            for (int i = 1; i <= mtpl::ColumnCount; ++i) {
                const QString key = mtpl::ColumnKey(i);
                if (const auto caption = visibleCaption(mjson, key)) {
                    c.groups.push_back({*caption, key});
                    c.sums.push_back({*caption, key});
                    c.conditions.push_back({*caption, key});
                }
            }
        }
        // A two-part page uses the Two field count on both of its tabs.
        const int last = scope == Scope::One ? mtpl::FieldCount(mtpl::Kind::One) : mtpl::FieldCount(mtpl::Kind::Two);
        // The loop starts at field 2, so field 1 is never offered from the layout.
        for (int i = 2; i <= last; ++i) {
            const QString key = mtpl::FieldKey(i);
            if (const auto caption = visibleCaption(mjson, key)) {
                c.groups.push_back({*caption, key});
                // On the lines tab, sums come only from the columns; there the fields can be
                // grouped and used as conditions but not summed.
                if (scope != Scope::TwoLines)
                    c.sums.push_back({*caption, key});
                c.conditions.push_back({*caption, key});
            }
        }
        // Reached only when no entry threw, so after a broken entry the author condition is
        // missing.
        c.conditions.push_back({text::Author, QStringLiteral("fname")});
    } catch (const std::exception&) {
        // A broken layout entry: the lists keep what was built before it.
    }
    return c;
}

Json BuildDefinition(const QString& title, const QVector<Candidate>& groups, const QVector<Candidate>& sums,
                     const QString& x, const QString& y)
{
    // ordered_json keeps members in the order given, which is the order the items were ticked. A
    // repeated expression overwrites the earlier caption.
    Json group = Json::object(), sum = Json::object();
    for (const Candidate& g : groups)
        group[qtext::utf8(g.expr)] = qtext::utf8(g.caption);
    for (const Candidate& s : sums)
        sum[qtext::utf8(s.expr)] = qtext::utf8(s.caption);
    Json d = Json::object();
    d["title"] = qtext::utf8(title);
    d["group"] = std::move(group);
    d["sum"] = std::move(sum);
    d["x"] = qtext::utf8(x);
    d["y"] = qtext::utf8(y);
    return d;
}

QString DefinitionText(const Json& definition, const char* key)
{
    return qtext::fromUtf8(jsonv::memberText(definition, key));
}

QString DefinitionTitle(const Json& definition) { return DefinitionText(definition, "title"); }

// The array is taken as it stands, and its elements are not checked.
Json OneSetFrom(const Json& mselect, const Json& fallback) { return mselect.is_array() ? mselect : fallback; }

Json TwoSetFrom(const Json& mselect, const Json& fallback)
{
    // Falls back to `fallback`, then to an empty two-part set, so the result is always an object.
    // Other members of the object are kept.
    Json set = mselect.is_object() ? mselect : fallback;
    if (!set.is_object())
        set = EmptySet(Scope::TwoHeads);
    for (const char* key : {"farr", "sarr"})
        if (!set.contains(key) || !set[key].is_array())
            set[key] = Json::array();
    return set;
}

Json SetFrom(Scope pageScope, const Json& mselect, const Json& before)
{
    return pageScope == Scope::One ? OneSetFrom(mselect, before) : TwoSetFrom(mselect, before);
}

Json LayoutFrom(Scope pageScope, const Json& mjson, const Json& before)
{
    // The one-part page takes whatever mjson holds, null included.
    return pageScope == Scope::One || mjson.is_object() ? mjson : before;
}

Json& DefinitionsOf(Json& set, Scope scope)
{
    if (scope == Scope::One)
        return set;
    // operator[] on a non-const object would create a missing member; TwoSetFrom already
    // guarantees that both arrays exist.
    return set[scope == Scope::TwoLines ? "sarr" : "farr"];
}

const Json& DefinitionsOf(const Json& set, Scope scope)
{
    if (scope == Scope::One)
        return set;
    // at() throws when the member is missing.
    return set.at(scope == Scope::TwoLines ? "sarr" : "farr");
}

bool RemoveDefinitionAt(Json& definitions, int position)
{
    // Positions are 0-based, so a box's entry 1 is position 0.
    if (!definitions.is_array() || position < 0 || position >= static_cast<int>(definitions.size()))
        return false;
    definitions.erase(definitions.begin() + position);
    return true;
}

QString ConditionWire(const QString& key, const QString& op, const QString& value)
{
    // A blank or whitespace-only value drops the condition; the trim is only for this test.
    if (key.isEmpty() || qtext::trim(value).isEmpty())
        return {};
    // For example, key f3, op "=" and value "abc" give "f3=!*abc".
    return key + op + QStringLiteral("!*") + value;
}

QString KeyOfCaption(const QVector<Candidate>& conditions, const QString& caption)
{
    // The search is linear, and when captions repeat the first match wins.
    for (const Candidate& c : conditions)
        if (c.caption == caption)
            return c.expr;
    return {};
}

QStringList DefinitionsRequestLines(const QString& module, const QString& token, const QString& t)
{
    return {QStringLiteral("s=Wmoban.getmobselect"), QStringLiteral("mselect=id,mjson,mselect"),
            QStringLiteral("mjzb=") + module, QStringLiteral("token=") + token, QStringLiteral("t=") + t};
}

QStringList StoreRequestLines(const Json& set, const QString& report, const QString& module, const QString& token,
                              const QString& t)
{
    // The whole set is sent, so a save on one tab of a two-part page sends the other tab's array
    // again too.
    return {QStringLiteral("s=Wmoban.updatemselect"), QStringLiteral("mselect=") + qtext::fromUtf8(set.dump()),
            QStringLiteral("fmsg=") + report, QStringLiteral("fjzb=") + module, QStringLiteral("token=") + token,
            QStringLiteral("t=") + t};
}

std::optional<StoreOutcome> ReadStoreReply(const QString& reply)
{
    try {
        const Json root = Json::parse(qtext::utf8(reply));
        // A ret other than "200" gives the top-level msg with stored false. A missing member, or
        // text that is not JSON, throws and gives nothing.
        if (JsonText(root.at("ret")) != QLatin1String("200"))
            return StoreOutcome{JsonText(root.at("msg")), false};
        const Json& data = root.at("data");
        // The service's word is shown whatever its code says.
        return StoreOutcome{JsonText(data.at("msg")), JsonText(data.at("code")) == QLatin1String("200")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString ChartMethod(Scope scope)
{
    switch (scope) {
    case Scope::One:
        return QStringLiteral("wdanone.getchart");
    case Scope::TwoHeads:
        return QStringLiteral("wdantwo.getchart");
    case Scope::TwoLines:
        return QStringLiteral("wdantwo.getchartsub");
    }
    return {};
}

QStringList ChartParams(const ChartRequest& r, const QString& token, const QString& t)
{
    // The dates and the module go with every request. The definition is sent whole as JSON text.
    QStringList p{QStringLiteral("s=") + ChartMethod(r.scope),
                  QStringLiteral("xgroup=") + qtext::fromUtf8(r.definition.dump()),
                  QStringLiteral("sdate=") + r.sdate, QStringLiteral("edate=") + r.edate,
                  QStringLiteral("fjzb=") + r.module};
    // An advanced request sends both xkey members even when they are empty.
    if (r.advanced)
        p << QStringLiteral("xkey1=") + r.xkey1 << QStringLiteral("xkey2=") + r.xkey2;
    else
        p << QStringLiteral("xlike=") + qtext::trim(r.keyword);
    p << QStringLiteral("token=") + token << QStringLiteral("t=") + t;
    return p;
}

QVector<ChartPoint> ChartPointsFromRows(const Json& items, const QString& xCaption, const QString& yCaption)
{
    QVector<ChartPoint> points;
    if (!items.is_array())
        return points;
    const std::string xKey = qtext::utf8(xCaption), yKey = qtext::utf8(yCaption);
    // Rows are read in order, and the first row that cannot be used stops the reading: later rows
    // give no bars even if they are valid.
    for (const Json& row : items) {
        if (!row.is_object())
            break;
        const auto x = row.find(xKey);
        const auto y = row.find(yKey);
        if (x == row.end() || y == row.end() || !x->is_string() || !y->is_string())
            break;
        // A height that num::parse rejects ends the list there.
        const auto value = num::parse(y->get<std::string>());
        if (!value)
            break;
        // x is the number of bars so far, so positions run 0, 1, 2 with no gaps.
        points.push_back({static_cast<double>(points.size()), *value, qtext::fromUtf8(x->get<std::string>())});
    }
    return points;
}

// 0 or -3 become 1, and any positive count stays as it is.
int ClampChartWindow(int bars) { return bars < 1 ? 1 : bars; }

QString ChartFileName(const QDateTime& local)
{
    // The name is the prefix, then month, day and the time to the second (no year), then ".bmp".
    return text::ChartFilePrefix + local.toString(QStringLiteral("MM-dd-hhmmss")) + QStringLiteral(".bmp");
}

} // namespace stats
