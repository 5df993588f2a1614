#pragma once
// Who may use a module, who publishes templates, and how the module pages hand over to one
// another through the main window.
#include <QString>
#include <QStringList>

class Tf_data;
class Tsysmain;
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace home {

// True when `user` is one of the names of a member list ("alice,bob,"): the list is split at
// "," and compared name by name, so "li" is no member of "lisa01,". An empty name is no one.
bool ListHoldsUser(const QString& musers, const QString& user);

// The signed-in `user` holds the module: a member by name, or an administrator ("99").
bool HoldsModule(const Tsysmain& user, const QString& musers);

// Login name of the template administrator: [sys] tadmin of the session's velmora.ini; no
// built-in value.
QString TemplateAdminAccount(const Tf_data& session);
inline const char* const TemplateAdminKey = "tadmin";

// The signed-in user is the template administrator: exact, case-sensitive, never when either
// name is empty.
bool IsTemplateAdmin(const Tf_data& session);

// Shows page `index` of the session's main window under `caption` (the main window's
// ShowPageByIndex). The page that asks is taken away by the main window once its handler has
// returned.
void GoToPage(const Tf_data& session, int index, const QString& caption);
// Tests see the page changes instead of a main window.
using PageNavigator = std::function<void(int index, const QString& caption)>;
void SetPageNavigator(PageNavigator navigator);

// `names` with every name that compares equal to an earlier one (with `cs`) dropped, sorted
// with the same sensitivity; the first spelling met stays.
QStringList DistinctSorted(const QStringList& names, Qt::CaseSensitivity cs);

// Reads the items of a module list reply's `data` in order, each through `read`, which builds
// what the item shows and gives its category, or nothing when the item shows nothing. Returns
// the distinct categories of what was built (DistinctSorted with `cs`). A malformed item throws
// (ItemText), which ends the reading there: what was built before it stays.
QStringList ReadModuleItems(const Json& data, Qt::CaseSensitivity cs,
                            const std::function<std::optional<QString>(const Json& item)>& read);

// A member of a reply item as text; a missing member throws, which ends the building there.
QString ItemText(const Json& item, const char* key);
// The same member of every element of an array, in order ("users" -> "suser").
QStringList ItemTexts(const Json& array, const char* key);

} // namespace home
