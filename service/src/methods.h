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
} // namespace account

} // namespace svc
