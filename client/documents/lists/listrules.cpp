#include "documents/lists/listrules.h"
#include "core/qtext.h"
#include "documents/template/moduletemplate.h"

#include <limits>

namespace lists {

QString ConditionWire(ListKind kind, int comboIndex, const QString& key, const QString& op, const QString& value)
{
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
    return ok && n >= 0 && n < std::numeric_limits<int>::max() ? int(n) : 0;
}
} // namespace

std::optional<QString> PagingTarget(PageButton button, const QString& labNow, const QString& labCount)
{
    const QString one = QStringLiteral("1");
    switch (button) {
    case PageButton::First:
        return labNow != one ? std::optional<QString>(one) : std::nullopt;
    case PageButton::Previous:
        if (labNow == one)
            return std::nullopt;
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
        return QDate(today.year(), today.month(), 1);
    }
}

QStringList PageRequestLines(const PageQuery& q, const QString& token, const QString& stamp)
{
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

QString KeyOfTitle(const QStringList& fieldKeys, const QString& title)
{
    for (const QString& line : fieldKeys) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq) == title)
            return line.mid(eq + 1);
    }
    return {};
}

QVector<ColumnRule> TemplateColumnRules(const Json& mjson, const QString& prefix, int count, const char* orderKey)
{
    QVector<ColumnRule> rules;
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
