#pragma once
// The API's methods. Each takes the checked request and returns its `data`; the rows of
// methodTable() (methodtable.cpp) name them and carry their access rules.
#include "service.h"

namespace svc {

namespace site {
Json getLoginHtml(Call& call);
}

namespace account {
Json login(Call& call);
Json signUp(Call& call);
Json listUsers(Call& call);
Json deleteUser(Call& call);
Json listRights(Call& call);
Json addUser(Call& call);
Json editUser(Call& call);
Json changePassword(Call& call);
Json recover(Call& call);
} // namespace account

namespace modules {
Json getList(Call& call);
bool getListIsLight(const Call& call);
Json insert(Call& call);
Json remove(Call& call);
Json setPublic(Call& call);
Json getSetInfo(Call& call);
Json getPublic(Call& call);
Json getModule(Call& call);
Json updateLayout(Call& call);
Json updatePrint(Call& call);
Json getSelect(Call& call);
Json updateSelect(Call& call);
} // namespace modules

namespace documents {
Json oneHeadChoices(Call& call);
Json oneInsert(Call& call);
Json oneUpdate(Call& call);
Json twoLines(Call& call);
Json twoHeadChoices(Call& call);
Json twoLineChoices(Call& call);
Json twoInsert(Call& call);
Json twoUpdate(Call& call);
Json oneList(Call& call);
// A list page without a text search or conditions, near the start of the list.
bool listIsLight(const Call& call);
// A search, a condition or a page far from the start: every matching document is read.
bool listIsCostly(const Call& call);
Json oneDelete(Call& call);
Json oneChart(Call& call);
Json oneImport(Call& call);
Json twoList(Call& call);
Json twoDelete(Call& call);
Json twoChart(Call& call);
Json twoLineChart(Call& call);
} // namespace documents

} // namespace svc
