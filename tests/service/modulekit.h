#pragma once
// Module fixtures for the service tests: accounts with modules taken from the seeded gallery,
// and the checks the editors make of a module's layout.
#include "apiclient.h"

#include <QString>

#include <memory>
#include <string>

namespace svc {
class Service;
class Storage;
}

namespace modulekit {

using apitest::Json;
using apitest::Params;
using apitest::Reply;

// A signed call with `token` added.
Reply as(const QString& apiUrl, const std::string& token, Params p);

// The gallery id of the seeded public template of `mtype` ("one"/"two"), or "".
std::string seededTemplate(const QString& apiUrl, const std::string& token, const std::string& mtype);

// Takes a copy of template `rold` into the caller's account as the gallery does; the new
// module's id, or "" when refused.
std::string take(const QString& apiUrl, const std::string& token, const std::string& rold, const std::string& title,
                 const std::string& rusers = "", const std::string& radmin = "");

// Why `data` (a getmob reply) would not open in an editor: "" when every field entry has its
// required keys with the right types, and (two-part) every column has visible and a distinct
// gorder 0..20 with txt1 at 0.
std::string layoutProblem(const Json& data, const std::string& mtype);

// updatemob parameters that store `data`'s own settings and layout again.
Params layoutUpdate(const Json& data, const std::string& mjzb);

// The service of a running test process called in-process, on the same database file: every
// check of a request but the HTTP layer's, for bodies that layer refuses (see test_service_modules).
class Direct {
public:
    explicit Direct(const QString& databasePath);
    ~Direct();
    Reply call(const std::string& token, Params p);

private:
    std::unique_ptr<svc::Storage> storage_;
    std::unique_ptr<svc::Service> service_;
};

} // namespace modulekit
