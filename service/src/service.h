#pragma once
// The API endpoint without its transport: one signed form body in, one envelope out.
// Checks run in a fixed order before any method sees the request: form, sign, time,
// method name, token, the method's access rule.
#include "fairshare.h"
#include "formdecoder.h"
#include "replywriter.h"
#include "requestlog.h"
#include "settings.h"
#include "storage.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace svc {

class Service;

// Who may call a method, checked from the token before the method runs.
enum class Access {
    Open,      // no token
    SignedIn,  // a valid token
    Admin,     // the account's administrator
    Publisher, // holds "88"
};

struct Caller {
    UserRecord user;
    std::string tokenHash;
    std::vector<std::string> codes;  // rights codes as `sauth` lists them

    bool has(std::string_view code) const;
    bool isAdmin() const { return user.isAdmin; }
};

// One request as a method sees it: its parameters, the caller, and shared helpers that refuse
// by throwing ApiError.
class Call {
public:
    Call(Service& service, const std::vector<FormField>& fields, std::string remoteAddr, int64_t now);

    Service& service;
    const std::string remoteAddr;
    const int64_t now;
    std::optional<Caller> caller;

    Storage& db() const;
    const Settings& settings() const;

    // The value of a parameter (exact name), or null.
    const std::string* find(std::string_view name) const;
    // Present, at most `maxChars` characters, and (when `allowEmpty` is false) not empty.
    std::string text(std::string_view name, size_t maxChars, bool allowEmpty = false) const;
    // As text(), but a missing parameter reads as `fallback`.
    std::string optionalText(std::string_view name, size_t maxChars, const std::string& fallback = {}) const;
    // One of the listed words, spelt exactly.
    std::string oneOf(std::string_view name, std::initializer_list<std::string_view> words) const;
    // A whole decimal number within [lo, hi].
    int64_t integer(std::string_view name, int64_t lo, int64_t hi) const;

    // The signed-in caller; only methods with a token access rule may ask.
    const Caller& me() const;
    void requireAdmin() const;                            // NOT-ADMIN
    void requireRight(std::string_view code, Failure f) const;
    // The module named by parameter `param` in the caller's account: NOT-FOUND when it is not
    // there or not of `type` (when given), NOT-MEMBER when the caller may not use it. `parts`:
    // what of the module is read.
    ModuleRecord requireModuleAccess(std::string_view param, std::string_view type = {},
                                     Storage::ModuleParts parts = Storage::ModuleParts::All) const;
    // As requireModuleAccess(), and the caller administers the module (NOT-MADMIN).
    ModuleRecord requireModuleAdmin(std::string_view param, std::string_view type = {}) const;

private:
    const std::vector<FormField>& fields_;
};

// The account's administrator, a whole element of `musers` split at "," (blanks trimmed, ASCII
// case ignored) or `madmin`. Never a substring match: "ann" is not a member through "joanna".
bool mayUseModule(const ModuleRecord& m, const Caller& c);
bool administersModule(const ModuleRecord& m, const Caller& c);

using Handler = std::function<Json(Call&)>;

// True when this request of a method that only reads reads little (a bounded number of rows
// through an index), so that it may run on the thread that read it instead of waiting for a worker.
using LightCheck = bool (*)(const Call&);

// True when this request is costly work: statistics, searches, reads over many documents. Such
// requests run on workers of their own, a few at a time per account (FairShare).
using CostlyCheck = bool (*)(const Call&);

struct MethodSpec {
    std::string name;  // spelt as the client sends it
    Access access;
    Handler handler;   // returns `data` without `code`; its "msg" (default "ok") is the success word
    LightCheck light = nullptr;  // none: always run by a worker
    CostlyCheck costly = nullptr;  // none: never costly (a count it needs may still make it so)
};

// Every method of the API, in one table.
const std::vector<MethodSpec>& methodTable();

class Service {
public:
    using Clock = std::function<int64_t()>;

    Service(Storage& storage, Settings settings, Clock clock = {});

    // One request body in, one envelope out, all of its work on the calling thread; never throws.
    std::string handle(std::string_view body, const std::string& remoteAddr);

    // The transport's three steps, each of which never throws. A request that one step does not
    // answer goes to the next step named, with nothing written that it would write twice.
    struct Outcome {
        std::optional<std::string> reply;  // the envelope, when answered
        bool costly = false;               // not answered: handleCostly(), else handlePlain()
    };
    // On the thread that read the request, for a request that needs no worker: one that is
    // refused before any storage is read, or a light read (MethodSpec::light) on a storage whose
    // reads never wait for a lock or a server, whose count (if any) is known already. Not for a
    // request whose caller's token would have to be written (refreshed or dropped).
    Outcome handleLight(std::string_view body, const std::string& remoteAddr);
    // On a worker kept for everything but costly work, which it hands on (no count runs here).
    Outcome handlePlain(std::string_view body, const std::string& remoteAddr);
    // Costly work, on a worker of its own pool, at most kCostlyPerAccount of an account's at
    // once. nullopt: the account runs its share now and the request waits its turn: `resume` is
    // called (from the thread that ends a turn: it must only hand the request on) when the turn
    // is the request's, and the request is then given to this function again with `turnOf`.
    // Past kCostlyWaiting requests waiting, an account's next is answered BUSY.
    using Resume = std::function<void(int64_t turnOf)>;
    std::optional<std::string> handleCostly(std::string_view body, const std::string& remoteAddr,
                                            const Resume& resume, std::optional<int64_t> turnOf = std::nullopt);
    static constexpr int kCostlyPerAccount = 2;
    static constexpr int kCostlyWaiting = 32;

    // Adds or replaces a method (the table above is installed by the constructor).
    void addMethod(MethodSpec spec);

    Storage& storage() { return storage_; }
    const Settings& settings() const { return settings_; }
    int64_t now() const { return clock_(); }

    // Builds the caller of a valid token, or refuses with AUTH-TOKEN. `readOnly`: throws
    // NeedsWorker rather than write the token.
    Caller authenticate(const std::string& token, int64_t now, bool readOnly = false);
    // `sauth` of a user: "99" and every listed code for an administrator, the stored codes for a
    // sub-user, "88" added for the template administrator.
    std::vector<std::string> rightsOf(const UserRecord& user);
    // The template administrator is bound at start to the account administrator that setting
    // `template_admin_login` names then; false when a login is set but names no administrator
    // (nobody holds "88" until a restart finds one).
    // With several instances over one database, the first start that finds the administrator
    // records the binding there; an instance that found nobody at its own start takes that record
    // up (it looks again at most every 5 s), so the right holds on every instance.
    bool templateAdminBound() const { return settings_.templateAdminLogin.empty() || templateAdminId_ != 0; }

    // Silences the one-line-per-request log (tests, benchmarks).
    void setLogging(bool on) { logging_ = on; }
    // Writes the lines of the request log gathered so far.
    void flushLog() { log_.flush(); }

private:
    enum class Mode { All, Light, Plain, Costly };
    struct Turn;
    const MethodSpec* lookup(std::string_view name) const;
    std::string dispatch(std::string_view body, const std::string& remoteAddr, std::string& logName, int64_t& userId,
                         Mode mode, Turn* turn);
    Outcome run(std::string_view body, const std::string& remoteAddr, Mode mode, const Resume* resume = nullptr,
                std::optional<int64_t> turnOf = std::nullopt);
    void logError(const std::string& method, const char* what);

    Storage& storage_;
    Settings settings_;
    Clock clock_;
    std::vector<MethodSpec> methods_;
    std::unordered_map<std::string, size_t> byFoldedName_;
    bool logging_ = true;
    RequestLog log_;
    FairShare fair_{kCostlyPerAccount, kCostlyWaiting};
    int64_t templateAdminUser();
    std::atomic<int64_t> templateAdminId_{0};
    std::atomic<int64_t> templateAdminLookedAt_{0};
    size_t rightCount_ = 0;
};

} // namespace svc
