/*
 * Holds the one list that ties each API method name to its access rule and its handler, with an
 * optional check that marks a call as light and another that marks it as costly. The list is built
 * once, on the first call, and every caller gets the same list. Lookup by name is exact, so the
 * capitals shown are part of each name.
 */
#include "methods.h"

namespace svc {

namespace {
// Statistics and quick-input searches read every document of the module that matches.
bool alwaysCostly(const Call&) { return true; }
} // namespace

// Each row gives the name, the Access rule and the handler, then optionally a light check and a
// costly check; rows that need only a costly check pass nullptr for the light one. For module and
// document methods marked SignedIn, the finer rule is enforced inside the handler; updateLayout,
// for example, calls requireModuleAdmin itself.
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
        {"Wmoban.getlist", Access::SignedIn, &modules::getList, &modules::getListIsLight},
        {"Wmoban.insertmob", Access::Admin, &modules::insert},
        {"Wmoban.deletemob", Access::Admin, &modules::remove},
        {"Wmoban.setpublic", Access::Publisher, &modules::setPublic},
        {"Wmoban.getsetinfo", Access::Publisher, &modules::getSetInfo},
        {"Wmoban.getmobpublic", Access::SignedIn, &modules::getPublic},
        {"Wmoban.getmob", Access::SignedIn, &modules::getModule},      // module access
        {"Wmoban.updatemob", Access::SignedIn, &modules::updateLayout}, // module administrator
        {"Wmoban.updateprint", Access::SignedIn, &modules::updatePrint}, // module administrator
        // Documents: module access, and the right or authorship each method names, in the method.
        {"Wdanone.getquitdanf", Access::SignedIn, &documents::oneHeadChoices, nullptr, &alwaysCostly},
        {"wdanone.daninsert", Access::SignedIn, &documents::oneInsert},
        {"wdanone.danupdate", Access::SignedIn, &documents::oneUpdate},
        {"Wdantwo.getdansitem", Access::SignedIn, &documents::twoLines},
        {"Wdantwo.getquitdanf", Access::SignedIn, &documents::twoHeadChoices, nullptr, &alwaysCostly},
        {"Wdantwo.getquitdans", Access::SignedIn, &documents::twoLineChoices, nullptr, &alwaysCostly},
        {"wdantwo.daninsert", Access::SignedIn, &documents::twoInsert},
        {"wdantwo.danupdate", Access::SignedIn, &documents::twoUpdate},
        {"Wmoban.getmobselect", Access::SignedIn, &modules::getSelect},
        {"Wmoban.updatemselect", Access::SignedIn, &modules::updateSelect},
        {"Wdanone.getDanfpage", Access::SignedIn, &documents::oneList, &documents::listIsLight,
         &documents::listIsCostly},
        {"Wdanone.dandelete", Access::SignedIn, &documents::oneDelete},
        {"wdanone.getchart", Access::SignedIn, &documents::oneChart, nullptr, &alwaysCostly},
        {"wdanone.danexcel", Access::SignedIn, &documents::oneImport},
        {"Wdantwo.getDanfpage", Access::SignedIn, &documents::twoList, &documents::listIsLight,
         &documents::listIsCostly},
        {"Wdantwo.dandelete", Access::SignedIn, &documents::twoDelete},
        {"wdantwo.getchart", Access::SignedIn, &documents::twoChart, nullptr, &alwaysCostly},
        {"wdantwo.getchartsub", Access::SignedIn, &documents::twoLineChart, nullptr, &alwaysCostly},
    };
    // A function-local static is initialised once, thread-safe since C++11, and lives until the
    // program ends, so callers may keep the reference.
    return table;
}

} // namespace svc
