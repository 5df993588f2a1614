/*
 * Helper functions for the document lists that hold no state; each one builds a value from its
 * arguments. Some shape outgoing requests: the wire text of a search condition, and the key=value
 * lines for the page, template, delete and line requests. Others read replies: where paging goes
 * next, the paging after a page reply, the rows, whether a delete succeeded, and the column rules
 * in a module template. The rest are small rules: the current row after a removal, the default sum
 * key and the start date for a date setting.
 */
#include "documents/lists/listrules.h"
#include "core/qtext.h"
#include "core/webrequest.h"
#include "documents/template/moduletemplate.h"

#include <limits>

namespace lists {

QString ConditionWire(ListKind kind, int comboIndex, const QString& key, const QString& op, const QString& value)
{
    // A blank value or combo index 0 gives an empty condition. With key "f3", op "=" and value
    // "x", a one-part list sends "f3!*=!*x" and a two-part list sends "f3=!*x".
    if (qtext::trim(value).isEmpty() || comboIndex == 0)
        return {};
    const QString sep = QStringLiteral("!*");
    return kind == ListKind::One ? key + sep + op + sep + value : key + op + sep + value;
}

namespace {
// The page label as a number the paging can count on from: 0 when it holds none, or one past any
// page a list can have (the label comes from the service's reply).
int PageNumber(const QString& label)
{
    bool ok = false;
    const long long n = label.toLongLong(&ok);
    // Negative numbers and numbers at or above int max become 0, so the "+ 1" for Next cannot
    // overflow.
    return ok && n >= 0 && n < std::numeric_limits<int>::max() ? int(n) : 0;
}
} // namespace

std::optional<QString> PagingTarget(PageButton button, const QString& labNow, const QString& labCount)
{
    const QString one = QStringLiteral("1");
    // Each case gives nullopt when the button would stay on the shown page. Labels are compared as
    // text, so Next from "3" of "3" gives nothing, while "2" gives "3".
    switch (button) {
    case PageButton::First:
        return labNow != one ? std::optional<QString>(one) : std::nullopt;
    case PageButton::Previous:
        if (labNow == one)
            return std::nullopt;
        // qMax keeps the target at "1" or above, so an unreadable label such as "abc" (read as 0)
        // still goes to "1".
        return QString::number(qMax(1, PageNumber(labNow) - 1));
    case PageButton::Next:
        if (labNow == labCount)
            return std::nullopt;
        return QString::number(PageNumber(labNow) + 1);
    case PageButton::Last:
        return labNow != labCount ? std::optional<QString>(labCount) : std::nullopt;
    }
    return std::nullopt;
}

Paging PagingAfter(const Paging& shown, const Json& data)
{
    Paging p = shown;
    // Each value is shown as its text, whatever its JSON type: a list or an object reads as its JSON
    // text, so a malformed reply shows what it holds instead of ending the page.
    p.now = MemberText(data, "page");
    // The sum and the count are taken only from a page-1 reply; any other page keeps the values
    // already shown.
    if (p.now == QLatin1String("1")) {
        p.sum = MemberText(data, "xsum");
        p.count = MemberText(data, "xnum");
    }
    return p;
}

Json ReplyRows(const Json& data)
{
    const auto items = data.find("items");
    return items == data.end() ? Json::array() : *items;
}

bool DeleteDone(const Json& data) { return MemberText(data, "msg") == QLatin1String("delok"); }

int CurrentAfterRemoval(int current, int removed, int left)
{
    // Rows after the removed one shift up by one; otherwise the row is clamped to the last row
    // left. For example, current 5 with row 2 removed gives 4, and current 2 with row 2 removed
    // and 2 rows left gives 1.
    return current > removed ? current - 1 : qMin(current, left - 1);
}

QString SumKey(const QString& stored) { return stored.isEmpty() ? QStringLiteral("0") : stored; }

QDate StartDate(int dateSet, const QDate& today)
{
    switch (dateSet) {
    case 0:
        return today.addDays(-10);
    case 1:
        return today.addDays(-30);
    case 2:
        return today;
    default:
        // Any dateSet other than 0, 1 or 2 starts at the first day of the current month.
        return QDate(today.year(), today.month(), 1);
    }
}

QStringList PageRequestLines(const PageQuery& q, const QString& token, const QString& stamp)
{
    // The order of these lines is the order they are sent in. The service name depends on the list
    // kind.
    QStringList lines{
        q.kind == ListKind::One ? QStringLiteral("s=Wdanone.getDanfpage") : QStringLiteral("s=Wdantwo.getDanfpage"),
        QStringLiteral("page=") + q.page,
        QStringLiteral("perpage=") + q.perPage,
        QStringLiteral("sdate=") + q.sdate,
        QStringLiteral("edate=") + q.edate,
        QStringLiteral("fjzb=") + q.module,
    };
    if (q.xlike)
        lines << QStringLiteral("xlike=") + *q.xlike;
    lines << QStringLiteral("xkey1=") + q.xkey1 << QStringLiteral("xkey2=") + q.xkey2
          << QStringLiteral("xsort=") + QString::number(q.sortOrder) << QStringLiteral("xsum=") + q.xsum
          << QStringLiteral("token=") + token << QStringLiteral("t=") + stamp;
    return lines;
}

QStringList TemplateRequestLines(const QString& module, const QString& token, const QString& stamp)
{
    return {QStringLiteral("t=") + stamp, QStringLiteral("mjzb=") + module, QStringLiteral("token=") + token,
            QStringLiteral("s=Wmoban.getmob")};
}

QStringList DeleteRequestLines(ListKind kind, const QString& module, const QString& fno, const QString& token,
                               const QString& stamp)
{
    return {QStringLiteral("t=") + stamp, QStringLiteral("fjzb=") + module, QStringLiteral("id=") + fno,
            QStringLiteral("token=") + token,
            kind == ListKind::One ? QStringLiteral("s=Wdanone.dandelete") : QStringLiteral("s=Wdantwo.dandelete")};
}

QStringList LinesRequestLines(const QString& module, const QString& fno, const QString& token, const QString& stamp)
{
    return {QStringLiteral("t=") + stamp, QStringLiteral("fjzb=") + module, QStringLiteral("fno=") + fno,
            QStringLiteral("token=") + token, QStringLiteral("s=Wdantwo.getdansitem")};
}

QString KeyOfTitle(const QStringList& fieldKeys, const QString& title)
{
    for (const QString& line : fieldKeys) {
        // Each line has the form "title=key" and the first match wins. A line without '=' is
        // skipped, so "Name=f3" with title "Name" gives "f3".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq) == title)
            return line.mid(eq + 1);
    }
    return {};
}

Json TemplateLayout(const Json& data)
{
    Json mjson = Json::object();
    // mjson may arrive as an object or as JSON text. Text that fails to parse gives a discarded
    // value, which is not an object, so an empty object is returned.
    if (const auto it = data.find("mjson"); it != data.end()) {
        if (it->is_object())
            mjson = *it;
        else if (it->is_string())
            mjson = Json::parse(it->get<std::string>(), nullptr, false);
    }
    return mjson.is_object() ? mjson : Json::object();
}

QVector<ColumnRule> TemplateColumnRules(const Json& mjson, const QString& prefix, int count, const char* orderKey)
{
    QVector<ColumnRule> rules;
    // Keys run from prefix + "1" to prefix + count. A missing or non-object entry reads as an
    // empty object, so its rule gets position 1 and caption "无".
    for (int i = 1; i <= count; ++i) {
        ColumnRule r;
        r.key = prefix + QString::number(i);
        static const Json none = Json::object();
        const Json* entry = &none;
        if (mjson.is_object()) {
            auto it = mjson.find(qtext::utf8(r.key));
            if (it != mjson.end() && it->is_object())
                entry = &*it;
        }
        r.position = mtpl::OptionalNumber(*entry, orderKey).value_or(1);
        r.visible = mtpl::OptionalFlag(*entry, "visible");
        r.caption = mtpl::OptionalText(*entry, "caption", QStringLiteral("无"));
        rules.push_back(r);
    }
    return rules;
}

} // namespace lists
