// Sign-in, sign-up, recovery, password change and sub-users.
#include "abuselimits.h"
#include "accountrules.h"
#include "methods.h"
#include "passwords.h"

#include "common/numbers.h"
#include "common/text.h"

#include <algorithm>

namespace svc::account {

namespace {

// Sign-ups from one place, counting every attempt.
constexpr int kSignUpsPerAddress = 60;
constexpr int64_t kSignUpWindow = 3600;
constexpr int kRecoveriesPerAddress = 10;
constexpr int64_t kRecoveryAddressWindow = 3600;
constexpr int64_t kRecoveryInterval = 10 * 60;
constexpr int64_t kRecoveryLife = 24 * 3600;
// What the sub-user editor sends for a password box left untouched.
constexpr const char* kUnchangedPassword = "6.2-8.4";
constexpr size_t kDisplayNameMax = 80;

bool isMd5Hex(const std::string& s)
{
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Counted already, for the login at this address and for the address, whether the login exists
// or not.
[[noreturn]] void loginFailed() { throw ApiError(Failure::LoginFail); }

// "[name][name]…" of a codes text.
std::string rightsCaption(const std::string& codes, const std::vector<std::string>& names)
{
    std::string out;
    if (codes == "x")
        return out;
    for (const auto& c : text::split(codes, ','))
        if (auto i = num::parseInt(c); i && *i >= 0 && static_cast<size_t>(*i) < names.size())
            out += "[" + names[static_cast<size_t>(*i)] + "]";
    return out;
}

// "x", or codes in strictly ascending order below the length of the list, written plainly.
// Anything else is refused, so no index can ever reach "88" or "99".
std::string rightsParam(const Call& call, std::string_view name)
{
    const std::string v = call.text(name, 200);
    if (v == "x")
        return v;
    const size_t listLength = call.db().rightNames().size();
    int64_t previous = -1;
    for (const auto& part : text::split(v, ',')) {
        const bool plain = !part.empty() && part.size() <= 3 && (part == "0" || part.front() != '0')
            && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!plain)
            badParam(std::string(name));
        const int64_t code = std::stoll(part);
        if (code <= previous || code >= static_cast<int64_t>(listLength))
            badParam(std::string(name));
        previous = code;
    }
    return v;
}

std::string displayNameParam(const Call& call, const std::string& login)
{
    const std::string n = text::trim(call.optionalText("n", kDisplayNameMax));
    return n.empty() ? login : n;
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
    const std::string login = text::asciiLower(text::trim(*rawUser));
    const std::string digest = text::asciiLower(*rawPwd);
    // Delays hold for this login at this address, and for this address; the owner elsewhere
    // is never refused. They are decided before the login is looked up, so that known and
    // unknown logins get the same answers at every step. The attempt counts as a failure until
    // it succeeds.
    const std::string pair = login.substr(0, 40) + "@" + call.remoteAddr;
    if (!throttleStart(call.db(), kSignInAddress, call.remoteAddr, call.now))
        throw ApiError(Failure::Rate);
    if (!throttleStart(call.db(), kSignInPair, pair, call.now)) {
        throttleForgive(call.db(), kSignInAddress, call.remoteAddr);
        throw ApiError(Failure::Rate);
    }
    if (login.empty() || login.size() > 20)
        loginFailed();
    auto user = call.db().userByLogin(login);
    if (!user || !user->accountActive) {
        // As long as a wrong password, so that the time taken does not tell which logins exist.
        static const Verifier stand = makeVerifier(passwordDigest("no such login"));
        (void)verify(stand, isMd5Hex(digest) ? digest : passwordDigest(digest));
        loginFailed();
    }

    bool ok = isMd5Hex(digest) && verify(user->password, digest);
    bool resetUsed = false;
    if (!ok && isMd5Hex(digest) && !user->reset.hash.empty() && user->resetExpires > call.now
        && verify(user->reset, digest))
        ok = resetUsed = true;
    if (!ok)
        loginFailed();
    throttleClear(call.db(), kSignInPair, pair);
    throttleForgive(call.db(), kSignInAddress, call.remoteAddr);
    const std::string token = newToken();
    const Settings& cfg = call.settings();
    // Without room to keep the session the sign-in fails as storage full: a token that was never
    // kept would only be refused by the next request.
    call.db().openSession(user->id, resetUsed, tokenHash(token), call.now, call.now + cfg.tokenMaxHours * 3600);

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
    if (!call.db().allowEvent("xreg:" + call.remoteAddr, kSignUpsPerAddress, kSignUpWindow, call.now))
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

Json listUsers(Call& call)
{
    const auto names = call.db().rightNames();
    Json items = Json::array();
    for (const auto& u : call.db().subUsers(call.me().user.accountId)) {
        Json row = Json::object();
        row["id"] = u.id;
        row["suser"] = u.login;
        row["sname"] = u.displayName;
        row["sauth"] = u.rights;
        row["xauths"] = rightsCaption(u.rights, names);
        items.push_back(std::move(row));
    }
    return Json{{"items", std::move(items)}};
}

Json deleteUser(Call& call)
{
    const std::string login = text::asciiLower(call.text("u", 40));
    const auto target = call.db().userInAccountByLogin(call.me().user.accountId, login);
    if (!target)
        throw ApiError(Failure::NotFound, kNoSuchUser);
    if (target->isAdmin)
        badParam("u");
    if (!call.db().deleteSubUser(call.me().user.accountId, target->id))
        throw ApiError(Failure::NotFound, kNoSuchUser);
    return Json{{"msg", "del"}};
}

Json listRights(Call& call)
{
    Json items = Json::array();
    for (const auto& n : call.db().rightNames())
        items.push_back(n);
    return Json{{"items", std::move(items)}};
}

Json addUser(Call& call)
{
    NewUser u;
    u.login = loginParam(call, "u");
    u.rights = rightsParam(call, "a");
    u.displayName = displayNameParam(call, u.login);
    const std::string password = passwordParam(call, "p");
    if (password == kUnchangedPassword)
        badParam("p");
    if (call.db().userByLogin(u.login))
        throw ApiError(Failure::Exists);
    u.password = makeVerifier(passwordDigest(password));
    const auto id = call.db().addSubUser(call.me().user.accountId, u, call.now);
    if (!id)
        throw ApiError(Failure::Exists);
    return Json{{"id", *id}};
}

Json editUser(Call& call)
{
    const int64_t account = call.me().user.accountId;
    const std::string sid = call.optionalText("sid", 20);
    std::optional<UserRecord> target;
    if (!sid.empty()) {
        const auto id = num::parseInt(sid);
        if (!id || std::to_string(*id) != sid)
            badParam("sid");
        target = call.db().userInAccount(account, *id);
    } else {
        // A row added earlier in the client's run has no id yet: its login names it.
        target = call.db().userInAccountByLogin(account, text::asciiLower(call.text("u", 40)));
    }
    if (!target || target->isAdmin)
        throw ApiError(Failure::NotFound, kNoSuchUser);
    const std::string rights = rightsParam(call, "a");
    const std::string name = displayNameParam(call, target->login);
    const std::string* p = call.find("p");
    std::optional<Verifier> password;
    if (!p || *p != kUnchangedPassword)
        password = makeVerifier(passwordDigest(passwordParam(call, "p")));
    if (!call.db().updateSubUser(account, target->id, name, rights, password ? &*password : nullptr, call.now))
        throw ApiError(Failure::NotFound, kNoSuchUser);
    return Json::object();
}

Json changePassword(Call& call)
{
    const UserRecord& me = call.me().user;
    // The client names the user; the token decides who it is.
    if (text::asciiLower(text::trim(call.text("suser", 40))) != me.login)
        badParam("suser");
    const std::string oldPassword = call.text("pwdold", 20);
    const std::string newPassword = passwordParam(call, "pwdnew");
    const std::string email = emailParam(call, "semail");
    recheckPassword(call, oldPassword);
    call.db().changePassword(me.id, makeVerifier(passwordDigest(newPassword)), email, call.me().tokenHash, call.now);
    return Json::object();
}

Json recover(Call& call)
{
    if (!call.db().allowEvent("lost:" + call.remoteAddr, kRecoveriesPerAddress, kRecoveryAddressWindow, call.now))
        throw ApiError(Failure::Rate);
    const std::string login = text::asciiLower(text::trim(call.text("u", 40, true)));
    const std::string email = text::trim(call.text("e", 80, true));
    auto user = login.empty() ? std::nullopt : call.db().userByLogin(login);
    // One answer for an unknown name, a sub-user and a wrong address: none tells which it was.
    if (!user || !user->isAdmin || !user->accountActive || email.empty()
        || !text::iequalsAscii(text::asciiLower(email), text::asciiLower(user->email)))
        throw ApiError(400, "用户名或密保邮箱不正确");
    const std::string temporary = randomPassword(10);
    MailMessage mail;
    mail.to = user->email;
    mail.subject = "Corbane 临时登录密码";
    mail.body = "您好，" + user->login + "：\n\n有人为这个账号申请了找回密码。临时密码：" + temporary
        + "\n\n请在24小时内用它登录，登录后请修改密码。在临时密码第一次使用之前，原来的密码仍然可以使用；"
          "如果不是您本人申请，请忽略这封邮件。\n";
    const Verifier v = makeVerifier(passwordDigest(temporary));
    if (!call.db().startRecovery(user->id, v, call.now + kRecoveryLife, call.now - kRecoveryInterval, mail, call.now))
        throw ApiError(Failure::Rate);
    return Json::object();
}

} // namespace svc::account
