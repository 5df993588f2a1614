#include "methods.h"

namespace svc {

const std::vector<MethodSpec>& methodTable()
{
    // Spelt exactly as the client sends them; the capital of some module names is part of the name.
    static const std::vector<MethodSpec> table = {
        {"wkuser.login", Access::Open, &account::login},
        {"wkuser.xreg", Access::Open, &account::signUp},
    };
    return table;
}

} // namespace svc
