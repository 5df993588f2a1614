#pragma once
// What the module and document methods accept: the field and column keys that may name a
// stored column, the layout a module may hold, dates, and bounded JSON reading.
#include "replywriter.h"
#include "storage.h"

#include <optional>
#include <string>
#include <string_view>

namespace svc {

class Call;

// Head fields of a module type: 28 for "one", 21 for "two".
int headFieldCount(std::string_view mtype);
// Position (0 = f1) of a head field key of the type, or nullopt; never anything but "f" and
// plain digits ("f01" is no key).
std::optional<int> headFieldIndex(std::string_view key, std::string_view mtype);
// Position (0 = txt1) of a line column key.
std::optional<int> lineColumnIndex(std::string_view key);

// A real calendar date written "yyyy-mm-dd".
bool isIsoDate(std::string_view s);

// Parses a JSON parameter of at most `maxDepth` nesting levels; BAD-PARAM `name` otherwise.
Json parseJsonParam(const std::string& text, const std::string& name, int maxDepth = 16);

// The layout a module of `mtype` may store, rebuilt in its fixed key order: every head field
// with caption, visibility, geometry and tab order; for two-part modules every column with a
// distinct grid position (txt1 first) and formulas and totals naming keys that exist. Throws
// BAD-PARAM "mjson" for anything else.
Json checkedLayout(const Json& mjson, std::string_view mtype);

// `mselect` of a module that holds no statistic definitions yet.
std::string emptySelect(std::string_view mtype);

// The `ModuleTemplate` object the editors read (method reply `data` members, `mtype` last).
Json moduleTemplate(const ModuleRecord& m);

// Logins of the caller's account, lower-case.
std::vector<std::string> accountMembers(const Call& call);
// A member list as sent ("a,b," or "a,b,c"): each name a login of the account, written back
// as lower-case names each followed by ","; BAD-PARAM `name` otherwise.
std::string membersParam(const Call& call, std::string_view name, const std::vector<std::string>& members);
// One login of the account, lower-case, or "" when empty; BAD-PARAM `name` otherwise.
std::string memberParam(const Call& call, std::string_view name, const std::vector<std::string>& members);

} // namespace svc
