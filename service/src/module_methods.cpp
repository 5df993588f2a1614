// Modules: the home page's list, copies, deletion, publishing, the gallery, and a module's
// layout and print template.
#include "abuselimits.h"
#include "methods.h"
#include "module_rules.h"
#include "passwords.h"

#include "common/text.h"

#include <algorithm>
#include <set>

namespace svc::modules {

namespace {

// Titles are measured in UTF-8 characters by titleParam, the print template in bytes (4 × 1024 ×
// 1024 = 4194304).
constexpr size_t kTitleMax = 80;
constexpr size_t kClassMax = 80;
constexpr size_t kButtonMax = 40;
constexpr size_t kMotherMax = 2000;
constexpr size_t kUrlMax = 200;
constexpr size_t kPrintMaxBytes = 4u * 1024 * 1024;
// The gallery asks for these columns and no others.
constexpr const char* kGalleryColumns = "mtitle,mclass,mjzb,mtype,murl";

// Wraps each login as {"suser": login}; no logins give an empty array.
Json usersOf(const std::vector<std::string>& logins)
{
    Json users = Json::array();
    for (const auto& l : logins)
        users.push_back({{"suser", l}});
    return users;
}

std::string titleParam(const Call& call, std::string_view name)
{
    // The read limit is 120 (kTitleMax + 40) while the check after trimming is 80 characters,
    // which leaves room for blanks around the title: "  Sales  " is kept as "Sales".
    const std::string t = text::trim(call.text(name, kTitleMax + 40));
    if (t.empty() || text::utf8Length(t) > kTitleMax)
        badParam(std::string(name));
    return t;
}

bool isWebAddress(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The caller's own module named by `param`, whoever its members are (publishing is about the
// module, not its documents).
ModuleRecord ownModule(const Call& call, std::string_view param)
{
    const std::string id = call.text(param, 20);
    // Looked up only inside the caller's account, so another account's module fails with NotFound
    // just like one that does not exist.
    auto m = call.db().moduleInAccount(call.me().user.accountId, id);
    if (!m)
        throw ApiError(Failure::NotFound, kNoSuchModule);
    return *m;
}

} // namespace

Json getList(Call& call)
{
    const Caller& me = call.me();
    Json items = Json::array();
    // Reads only the head parts; modules the caller may not use are skipped, while users lists
    // every member of the account.
    for (const auto& m : call.db().modulesOfAccount(me.user.accountId, Storage::ModuleParts::Head)) {
        if (!mayUseModule(m, me))
            continue;
        items.push_back({{"musers", m.musers},
                         {"mclass", m.mclass},
                         {"mjzb", m.mjzb},
                         {"mtype", m.mtype},
                         {"mtitle", m.mtitle},
                         {"mbtn", m.mbtn}});
    }
    return {{"items", std::move(items)}, {"users", usersOf(accountMembers(call))}};
}

// The account's modules (a bounded number) and logins.
bool getListIsLight(const Call&) { return true; }

Json insert(Call& call)
{
    const Caller& me = call.me();
    const std::string title = titleParam(call, "rtitle");
    const std::string mclass = text::trim(call.optionalText("rclass", kClassMax));
    const auto members = accountMembers(call);
    const std::string madmin = memberParam(call, "radmin", members);
    const std::string musers = membersParam(call, "rusers", members);
    const std::string rold = call.text("rold", 20);

    // The account's own module, or a template someone published; never another account's
    // private module.
    std::optional<ModuleRecord> source = call.db().moduleInAccount(me.user.accountId, rold);
    const bool own = source.has_value();
    if (!source)
        source = call.db().publicModule(rold);
    if (!source)
        throw ApiError(Failure::NotFound, kNoSuchModule);
    // rtype is optional, but when sent it must equal the source's type, so asking for "one" from a
    // "two" source is a bad parameter.
    if (const std::string* rtype = call.find("rtype"); rtype && *rtype != source->mtype)
        badParam("rtype");

    ModuleRecord copy;
    copy.accountId = me.user.accountId;
    copy.mtype = source->mtype;
    copy.mtitle = title;
    copy.mclass = mclass;
    copy.mbtn = source->mbtn;
    copy.musers = musers;
    copy.madmin = madmin;
    copy.mjson = source->mjson;
    copy.mprint = source->mprint;
    copy.mwidth = source->mwidth;
    copy.mheight = source->mheight;
    copy.gmheight = source->gmheight;
    // Statistic definitions name another account's work: they stay behind.
    copy.mselect = own ? source->mselect : emptySelect(source->mtype);
    // The reply repeats the stored record under x-prefixed keys.
    const ModuleRecord made = call.db().insertModule(copy, source->mjzb, me.user.login, call.now);

    return {{"msg", "add"},
            {"item",
             {{"xclass", made.mclass},
              {"xjzb", made.mjzb},
              {"xtype", made.mtype},
              {"xtitle", made.mtitle},
              {"xbtn", made.mbtn}}}};
}

Json remove(Call& call)
{
    const std::string id = call.text("id", 20);
    const std::string pwd = text::trim(call.text("pwd", 100));
    // The password is checked before anything is deleted; deletion is scoped to the caller's
    // account.
    recheckPassword(call, pwd);
    if (!call.db().deleteModule(call.me().user.accountId, id))
        throw ApiError(Failure::NotFound, kNoSuchModule);
    return {{"msg", "del"}, {"id", id}};
}

Json setPublic(Call& call)
{
    const Caller& me = call.me();
    // `u` names the caller as the client knows it; it never chooses whose module changes.
    if (!text::iequalsAscii(text::trim(call.text("u", 40)), me.user.login))
        badParam("u");
    const ModuleRecord m = ownModule(call, "id");
    const std::string kind = call.oneOf("xtype", {"set", "del"});
    if (kind == "del") {
        // Unpublishing passes back the stored mother and url, so getSetInfo still returns them
        // afterwards.
        call.db().setModulePublic(me.user.accountId, m.mjzb, false, m.pubMother, m.pubUrl, call.now);
        return {{"msg", "unpub"}};
    }
    const std::string mother = call.optionalText("mother", kMotherMax);
    const std::string url = text::trim(call.optionalText("url", kUrlMax + 40));
    if (text::utf8Length(url) > kUrlMax || (!url.empty() && !isWebAddress(url)))
        badParam("url");
    call.db().setModulePublic(me.user.accountId, m.mjzb, true, mother, url, call.now);
    return {{"msg", "pub"}};
}

Json getSetInfo(Call& call)
{
    const ModuleRecord m = ownModule(call, "id");
    return {{"mother", m.pubMother}, {"murl", m.pubUrl}};
}

Json getPublic(Call& call)
{
    // The column list must match exactly. items holds every published module from any account,
    // while fenlei lists each non-empty class of the caller's own modules once, in the order
    // storage returns them.
    if (call.text("mselect", 100) != kGalleryColumns)
        badParam("mselect");
    Json items = Json::array();
    for (const auto& m : call.db().publicModules())
        items.push_back({{"mjzb", m.mjzb},
                         {"mtitle", m.mtitle},
                         {"mclass", m.mclass},
                         {"murl", m.pubUrl},
                         {"mtype", m.mtype}});
    Json fenlei = Json::array();
    std::set<std::string> seen;
    for (const auto& m : call.db().modulesOfAccount(call.me().user.accountId))
        if (!m.mclass.empty() && seen.insert(m.mclass).second)
            fenlei.push_back({{"mclass", m.mclass}});
    return {{"items", std::move(items)}, {"users", usersOf(accountMembers(call))}, {"fenlei", std::move(fenlei)}};
}

Json getModule(Call& call) { return moduleTemplate(call.requireModuleAccess("mjzb")); }

Json updateLayout(Call& call)
{
    ModuleRecord m = call.requireModuleAdmin("mjzb");
    const auto members = accountMembers(call);
    m.mtitle = titleParam(call, "mtitle");
    m.mclass = text::trim(call.optionalText("mclass", kClassMax));
    m.madmin = memberParam(call, "madmin", members);
    m.mbtn = text::trim(call.optionalText("mbtn", kButtonMax));
    m.musers = membersParam(call, "musers", members);
    call.optionalText("fname", 80);  // the saver's display name; the token says who saved
    // Widths and heights range over 100..10000, gmheight over 0..10000.
    m.mwidth = call.integer("mwidth", 100, 10000);
    m.mheight = call.integer("mheight", 100, 10000);
    m.gmheight = call.integer("gmheight", 0, 10000);
    // The layout is parsed, checked against the module's type and written out again, so the stored
    // text is writeJson's form, not the client's.
    m.mjson = writeJson(checkedLayout(parseJsonParam(call.text("mjson", 256 * 1024), "mjson"), m.mtype));
    if (!call.db().updateModuleLayout(m, call.me().user.login, call.now))
        throw ApiError(Failure::NotFound, kNoSuchModule);
    return Json::object();
}

Json updatePrint(Call& call)
{
    const ModuleRecord m = call.requireModuleAdmin("fjzb");
    // Read with find, with no length limit; the 4 MiB limit follows and answers TooLarge rather
    // than a bad parameter. It is stored as sent once it parses to an object.
    const std::string* mprint = call.find("mprint");
    if (!mprint)
        badParam("mprint");
    if (mprint->size() > kPrintMaxBytes)
        throw ApiError(Failure::TooLarge);
    if (!parseJsonParam(*mprint, "mprint").is_object())
        badParam("mprint");
    if (!call.db().updateModulePrint(m.accountId, m.mjzb, *mprint, call.me().user.login, call.now))
        throw ApiError(Failure::NotFound, kNoSuchModule);
    return Json::object();
}

namespace {

constexpr const char* kSelectColumns = "id,mjson,mselect";
constexpr size_t kDefinitionsMax = 200;
constexpr size_t kReportMax = 50;

// A definition list as the statistics pages keep it: an array of objects.
bool isDefinitionList(const Json& j)
{
    // An empty array passes.
    return j.is_array() && std::all_of(j.begin(), j.end(), [](const Json& d) { return d.is_object(); });
}

// The stored definitions of `mtype`'s shape, or the empty set of that shape.
Json definitionsOf(const std::string& stored, std::string_view mtype)
{
    // With exceptions off, text that cannot be parsed gives a discarded value, which no shape
    // check accepts, so the empty set of the type is returned. The is_object test comes first, so
    // value() is called only on an object.
    Json j = Json::parse(stored, nullptr, false);
    const bool ok = mtype == "two" ? j.is_object() && isDefinitionList(j.value("farr", Json())) && isDefinitionList(j.value("sarr", Json()))
                                   : isDefinitionList(j);
    return ok ? j : Json::parse(emptySelect(mtype));
}

// The first `maxChars` characters of UTF-8 text.
std::string firstChars(const std::string& s, size_t maxChars)
{
    // Counts only lead bytes, not 10xxxxxx ones, and stops at the start of character maxChars + 1,
    // so no character is split. For "aé b" with 2: 'a' makes 1, 0xC3 makes 2, 0xA9 is skipped, and
    // ' ' stops at i = 3, giving "aé".
    size_t chars = 0, i = 0;
    for (; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            break;
    return s.substr(0, i);
}

} // namespace

Json getSelect(Call& call)
{
    // Module access is enough; no module administrator is needed. Stored layout text that cannot
    // be parsed is returned as {}.
    const ModuleRecord m = call.requireModuleAccess("mjzb");
    if (call.text("mselect", 100) != kSelectColumns)
        badParam("mselect");
    Json layout = Json::parse(m.mjson, nullptr, false);
    return {{"id", m.mjzb},
            {"mjson", layout.is_discarded() ? Json::object() : layout},
            {"mselect", definitionsOf(m.mselect, m.mtype)}};
}

Json updateSelect(Call& call)
{
    // Here too, any member with module access may save the definitions, not only the module
    // administrator.
    const ModuleRecord m = call.requireModuleAccess("fjzb");
    const Json j = parseJsonParam(call.text("mselect", 256 * 1024, true), "mselect");
    size_t count = 0;
    if (m.mtype == "two") {
        // A "two" module takes exactly the keys farr and sarr. The limit of 200 counts both lists
        // together: 150 + 60 = 210 is refused.
        const bool shaped = j.is_object() && j.size() == 2 && j.contains("farr") && j.contains("sarr")
            && isDefinitionList(j["farr"]) && isDefinitionList(j["sarr"]);
        if (!shaped)
            badParam("mselect");
        count = j["farr"].size() + j["sarr"].size();
    } else {
        if (!isDefinitionList(j))
            badParam("mselect");
        count = j.size();
    }
    if (count > kDefinitionsMax)
        badParam("mselect");
    // fmsg is only echoed back, cut to 50 characters.
    const std::string report = firstChars(call.optionalText("fmsg", 200), kReportMax);
    if (!call.db().updateModuleSelect(m.accountId, m.mjzb, writeJson(j), call.now))
        throw ApiError(Failure::NotFound, kNoSuchModule);
    return {{"msg", report}};
}

} // namespace svc::modules
