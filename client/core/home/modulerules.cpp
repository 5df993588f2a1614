/*
 * Decides who may open or administer a module and how a page is reached, and reads category and
 * text lists out of module replies. Membership is an exact match in a comma-separated name list,
 * and administrators hold every module; navigation goes to an installed callback before it falls
 * back to the main window.
 */
#include "core/home/modulerules.h"
#include "core/webrequest.h"
#include "core/data.h"
#include "core/shell/mainwindow.h"

#include <algorithm>

namespace home {
namespace {
PageNavigator& navigator()
{
    static PageNavigator n;
    return n;
}
} // namespace

bool ListHoldsUser(const QString& musers, const QString& user)
{
    // An empty user never matches, even when the list holds an empty entry, as in "a,,b".
    if (user.isEmpty())
        return false;
    const QStringList names = musers.split(QLatin1Char(','));
    // There is no trimming and the match is case-sensitive: "a, b" holds " b" but not "b".
    return names.contains(user, Qt::CaseSensitive);
}

bool HoldsModule(const Tsysmain& user, const QString& musers)
{
    return user.IsAdmin() || ListHoldsUser(musers, user.SUser);
}

QString TemplateAdminAccount(const Tf_data& session)
{
    return session.iniReadString(QString::fromLatin1(ini::Sys), QString::fromLatin1(TemplateAdminKey));
}

bool IsTemplateAdmin(const Tf_data& session)
{
    const QString user = session.Sys().SUser;
    if (user.isEmpty())
        return false;
    const QString admin = TemplateAdminAccount(session);
    return !admin.isEmpty() && admin == user;
}

void GoToPage(const Tf_data& session, int index, const QString& caption)
{
    // An installed navigator takes every call; otherwise a main window that is no TF_main leaves
    // the call without effect.
    if (navigator()) {
        navigator()(index, caption);
        return;
    }
    if (auto* main = qobject_cast<TF_main*>(session.MainWindow()))
        main->ShowPageByIndex(index, caption);
}

void SetPageNavigator(PageNavigator n) { navigator() = std::move(n); }

QStringList DistinctSorted(const QStringList& names, Qt::CaseSensitivity cs)
{
    QStringList out;
    for (const QString& name : names)
        if (!out.contains(name, cs))
            out << name;
    std::stable_sort(out.begin(), out.end(),
                     [cs](const QString& a, const QString& b) { return QString::compare(a, b, cs) < 0; });
    return out;
}

QStringList ReadModuleItems(const Json& data, Qt::CaseSensitivity cs,
                            const std::function<std::optional<QString>(const Json& item)>& read)
{
    QStringList seen;
    for (const Json& item : data.at("items"))
        if (const std::optional<QString> category = read(item))
            seen << *category;
    return DistinctSorted(seen, cs);
}

QString ItemText(const Json& item, const char* key) { return JsonText(item.at(key)); }

QStringList ItemTexts(const Json& array, const char* key)
{
    QStringList out;
    for (const Json& e : array)
        out << ItemText(e, key);
    return out;
}

} // namespace home
