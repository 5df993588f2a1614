/*
 * Helpers the module tests share. `as` appends a token and makes a signed HTTP call.
 * seededTemplate and take find a seeded public template and copy it into the caller's account.
 * layoutProblem checks a getmob reply's layout, and layoutUpdate turns such a reply back into
 * updatemob parameters. Direct builds its own Storage and Service on the same database and passes
 * signed bodies to Service::handle without HTTP, reading the reply the way the HTTP helpers do.
 */
#include "modulekit.h"

#include "passwords.h"
#include "pgstorage.h"
#include "service.h"
#include "sqlitestorage.h"

#include <set>

namespace modulekit {

Reply as(const QString& apiUrl, const std::string& token, Params p)
{
    // The token is appended last; its position does not matter to the signature, since signOf
    // sorts by name.
    p.emplace_back("token", token);
    return apitest::call(apiUrl, p);
}

std::string seededTemplate(const QString& apiUrl, const std::string& token, const std::string& mtype)
{
    const Reply r = as(apiUrl, token, {{"s", "Wmoban.getmobpublic"}, {"mselect", "mtitle,mclass,mjzb,mtype,murl"}});
    if (r.ret() != 200)
        return {};
    // The first public template whose mtype matches wins; the result is "" when the list call is
    // refused or nothing matches.
    for (const auto& item : r.data()["items"])
        if (item["mtype"] == mtype)
            return item["mjzb"].get<std::string>();
    return {};
}

std::string take(const QString& apiUrl, const std::string& token, const std::string& rold, const std::string& title,
                 const std::string& rusers, const std::string& radmin)
{
    const Reply r = as(apiUrl, token,
                       {{"s", "Wmoban.insertmob"}, {"rtitle", title}, {"rclass", "test"}, {"radmin", radmin},
                        {"rusers", rusers}, {"rold", rold}});
    if (r.ret() != 200)
        return {};
    // The new module's id is data.item.xjzb of the insert reply.
    return r.data()["item"]["xjzb"].get<std::string>();
}

std::string layoutProblem(const Json& data, const std::string& mtype)
{
    const Json& mjson = data["mjson"];
    if (!mjson.is_object())
        return "mjson is not an object";
    // A one-part module has fields f1..f28, any other mtype f1..f21, and the key one past the last
    // must be absent.
    const int fields = mtype == "one" ? 28 : 21;
    for (int n = 1; n <= fields; ++n) {
        const std::string key = "f" + std::to_string(n);
        if (!mjson.contains(key))
            return key + " missing";
        const Json& e = mjson[key];
        if (!e["caption"].is_string() || !e["visible"].is_boolean())
            return key + " caption/visible";
        // Geometry keys must be integers, not just numbers: a width of 80.5 on f3 gives "f3
        // width".
        for (const char* k : {"left", "top", "width", "height", "taborder"})
            if (!e.contains(k) || !e[k].is_number_integer())
                return key + " " + k;
    }
    if (mjson.contains("f" + std::to_string(fields + 1)))
        return "too many fields";
    if (mtype == "two") {
        std::set<int> orders;
        for (int n = 1; n <= 21; ++n) {
            const std::string key = "txt" + std::to_string(n);
            if (!mjson.contains(key))
                return key + " missing";
            const Json& c = mjson[key];
            if (!c.contains("visible") || !c["visible"].is_boolean() || !c.contains("gorder")
                || !c["gorder"].is_number_integer())
                return key + " visible/gorder";
            const int g = c["gorder"].get<int>();
            // Twenty-one distinct gorders within 0..20 must use each value exactly once, so the
            // columns form a single ordering, and txt1 must take 0.
            if (g < 0 || g > 20 || !orders.insert(g).second)
                return key + " gorder";
            if (n == 1 && g != 0)
                return "txt1 not first";
        }
    }
    return {};
}

Params layoutUpdate(const Json& data, const std::string& mjzb)
{
    // Settings are sent as strings, sizes through to_string, and mjson as compact JSON text; fname
    // is fixed to a tester name.
    return {{"s", "Wmoban.updatemob"},
            {"mjzb", mjzb},
            {"mtitle", data["mtitle"].get<std::string>()},
            {"mclass", data["mclass"].get<std::string>()},
            {"madmin", data["madmin"].get<std::string>()},
            {"mbtn", data["mbtn"].get<std::string>()},
            {"musers", data["musers"].get<std::string>()},
            {"fname", "tester"},
            {"mwidth", std::to_string(data["mwidth"].get<int>())},
            {"mheight", std::to_string(data["mheight"].get<int>())},
            {"gmheight", std::to_string(data["gmheight"].get<int>())},
            {"mjson", data["mjson"].dump()}};
}

// storage_ is declared before service_, so it is built first and the Service can hold a reference
// to it; the settings are loaded from that same storage.
Direct::Direct(const QString& databasePath)
    : storage_(svc::isPostgresTarget(databasePath.toStdString())
                   ? std::unique_ptr<svc::Storage>(std::make_unique<svc::PgStorage>(databasePath.toStdString()))
                   : std::make_unique<svc::SqliteStorage>(databasePath.toStdString())),
      service_(std::make_unique<svc::Service>(*storage_, svc::loadSettings(*storage_, {})))
{
    svc::initCrypto();
    service_->setLogging(false);
}

Direct::~Direct() = default;

Reply Direct::call(const std::string& token, Params p)
{
    p.emplace_back("token", token);
    Reply r;
    r.httpStatus = 200;
    r.raw = QByteArray::fromStdString(service_->handle(apitest::signedBody(p).toStdString(), "127.0.0.1"));
    // json stays null when unescaping fails and is reset to null when parsing fails, matching
    // readBody.
    if (auto text = apitest::unescapeUnicode(r.raw.toStdString()))
        r.json = Json::parse(*text, nullptr, false);
    if (r.json.is_discarded())
        r.json = nullptr;
    return r;
}

} // namespace modulekit
