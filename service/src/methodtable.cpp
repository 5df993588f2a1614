#include "methods.h"

namespace svc {

const std::vector<MethodSpec>& methodTable()
{
    // Spelt exactly as the client sends them; the capital of some module names is part of the name.
    static const std::vector<MethodSpec> table = {
        {"site.getloginhtml", Access::Open, &site::getLoginHtml},
        {"wkuser.login", Access::Open, &account::login},
        {"wkuser.getusers", Access::Admin, &account::listUsers},
        {"wkuser.userdelete", Access::Admin, &account::deleteUser},
        {"wkuser.getauths", Access::Admin, &account::listRights},
        {"wkuser.useradd", Access::Admin, &account::addUser},
        {"wkuser.useredit", Access::Admin, &account::editUser},
        {"wkuser.repwd", Access::Admin, &account::changePassword},
        {"wkuser.xreg", Access::Open, &account::signUp},
        {"Wkuser.lost", Access::Open, &account::recover},
    };
    return table;
}

} // namespace svc
