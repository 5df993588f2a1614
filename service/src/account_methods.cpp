// Sign-in, sign-up, recovery, password change and sub-users.
#include "accountrules.h"
#include "methods.h"
#include "passwords.h"

#include "common/numbers.h"
#include "common/text.h"

#include <algorithm>

namespace svc::account {

namespace {

constexpr int kFailuresPerLock = 5;
constexpr int64_t kLockSeconds = 15 * 60;
// Guessing across many logins from one place.
constexpr int kFailuresPerAddress = 100;
constexpr int64_t kAddressWindow = 15 * 60;
// Sign-ups from one place, counting every attempt.
constexpr int kSignUpsPerAddress = 60;
constexpr int64_t kSignUpWindow = 3600;

bool isMd5Hex(const std::string& s)
{
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

[[noreturn]] void loginFailed(Call& call)
{
    call.service.limiter().add("loginfail:" + call.remoteAddr, call.now);
    throw ApiError(Failure::LoginFail);
}

} // namespace

Json login(Call& call)
{
    const std::string* rawUser = call.find("u");
    const std::string* rawPwd = call.find("p");
    if (!rawUser)
        badParam("u");
    if (!rawPwd)
        badParam("p");
    if (call.service.limiter().count("loginfail:" + call.remoteAddr, kAddressWindow, call.now) >= kFailuresPerAddress)
        throw ApiError(Failure::Rate);

    const std::string login = text::asciiLower(text::trim(*rawUser));
    const std::string digest = text::asciiLower(*rawPwd);
    if (login.empty() || login.size() > 20)
        loginFailed(call);
    auto user = call.db().userByLogin(login);
    if (!user || !user->accountActive)
        loginFailed(call);
    if (user->lockedUntil > call.now)
        throw ApiError(Failure::Rate);

    bool ok = isMd5Hex(digest) && verify(user->password, digest);
    bool resetUsed = false;
    if (!ok && isMd5Hex(digest) && !user->reset.hash.empty() && user->resetExpires > call.now
        && verify(user->reset, digest))
        ok = resetUsed = true;
    if (!ok) {
        call.db().noteFailedLogin(user->id, kFailuresPerLock, call.now + kLockSeconds);
        loginFailed(call);
    }
    if (resetUsed || user->failedLogins > 0)
        call.db().noteLogin(user->id, resetUsed, call.now);

    const std::string token = newToken();
    const Settings& cfg = call.settings();
    call.db().addToken(tokenHash(token), user->id, call.now, call.now + cfg.tokenMaxHours * 3600);

    const int64_t ver = num::parseInt(call.find("ver") ? *call.find("ver") : std::string()).value_or(0);
    Json d = Json::object();
    d["sname"] = user->displayName.empty() ? user->login : user->displayName;
    d["suser"] = user->login;
    d["token"] = token;
    d["svermsg"] = ver >= cfg.latestVer ? std::string("0") : cfg.verNotes;
    d["xdate"] = dateInZone(call.now, cfg.tzOffsetMinutes);
    d["email"] = user->isAdmin ? user->email : std::string();
    const auto codes = call.service.rightsOf(*user);
    d["sauth"] = codes.empty() ? std::string("x") : text::join(codes, ",");
    return d;
}

Json signUp(Call& call)
{
    if (!call.service.limiter().allow("xreg:" + call.remoteAddr, kSignUpsPerAddress, kSignUpWindow, call.now))
        throw ApiError(Failure::Rate);
    NewUser admin;
    admin.login = loginParam(call, "u");
    const std::string password = passwordParam(call, "p");
    admin.email = emailParam(call, "e");
    admin.displayName = admin.login;
    // Hashing is the costly part: a taken name is refused before it.
    if (call.db().userByLogin(admin.login))
        throw ApiError(Failure::Exists);
    admin.password = makeVerifier(passwordDigest(password));
    if (!call.db().createAccount(admin, call.now))
        throw ApiError(Failure::Exists);
    return Json::object();
}

} // namespace svc::account
