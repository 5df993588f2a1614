#include "service.h"

#include "passwords.h"
#include "signature.h"

#include "common/numbers.h"
#include "common/text.h"

#include "countcache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace svc {

namespace {
// "<login>:<user id>" of the template administrator a start found.
constexpr const char* kTemplateAdminBinding = "template_admin_binding";

// Thrown on the reading thread when the request must go to a worker; nothing has been written.
struct NeedsWorker {};
// Thrown where costly work may not run; nothing has been written that running it again would
// write twice.
struct NeedsCostlyWorker {};
// Thrown when the account runs its share of costly work: the request waits its turn.
struct WaitsItsTurn {};
} // namespace

// A turn of the account's costly work that this request holds, given back when it is answered.
struct Service::Turn {
    FairShare& fair;
    const Resume* resume;
    std::optional<int64_t> account;
    ~Turn()
    {
        if (account)
            fair.leave(*account);
    }
};

bool Caller::has(std::string_view code) const
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// ---------------------------------------------------------------- Call

Call::Call(Service& s, const std::vector<FormField>& fields, std::string addr, int64_t t)
    : service(s), remoteAddr(std::move(addr)), now(t), fields_(fields)
{
}

Storage& Call::db() const { return service.storage(); }
const Settings& Call::settings() const { return service.settings(); }

const std::string* Call::find(std::string_view name) const
{
    for (const auto& f : fields_)
        if (f.name == name)
            return &f.value;
    return nullptr;
}

std::string Call::text(std::string_view name, size_t maxChars, bool allowEmpty) const
{
    const std::string* v = find(name);
    if (!v || (!allowEmpty && v->empty()) || text::utf8Length(*v) > maxChars)
        badParam(std::string(name));
    return *v;
}

std::string Call::optionalText(std::string_view name, size_t maxChars, const std::string& fallback) const
{
    return find(name) ? text(name, maxChars, true) : fallback;
}

std::string Call::oneOf(std::string_view name, std::initializer_list<std::string_view> words) const
{
    const std::string* v = find(name);
    if (!v || std::find(words.begin(), words.end(), std::string_view(*v)) == words.end())
        badParam(std::string(name));
    return *v;
}

int64_t Call::integer(std::string_view name, int64_t lo, int64_t hi) const
{
    const std::string* v = find(name);
    const bool digits = v && !v->empty() && v->size() <= 18
        && std::all_of(v->begin() + (v->front() == '-' ? 1 : 0), v->end(), [](char c) { return c >= '0' && c <= '9'; })
        && v->size() > (v->front() == '-' ? 1u : 0u);
    if (!digits)
        badParam(std::string(name));
    const int64_t n = std::stoll(*v);
    if (n < lo || n > hi)
        badParam(std::string(name));
    return n;
}

const Caller& Call::me() const
{
    if (!caller)
        throw std::logic_error("method without a token rule asked for its caller");
    return *caller;
}

void Call::requireAdmin() const
{
    if (!me().isAdmin())
        throw ApiError(Failure::NotAdmin);
}

void Call::requireRight(std::string_view code, Failure f) const
{
    if (!me().has(code))
        throw ApiError(f);
}

bool mayUseModule(const ModuleRecord& m, const Caller& c)
{
    if (c.isAdmin() || text::iequalsAscii(text::trim(m.madmin), c.user.login))
        return true;
    for (const auto& member : text::split(m.musers, ','))
        if (text::iequalsAscii(text::trim(member), c.user.login))
            return true;
    return false;
}

bool administersModule(const ModuleRecord& m, const Caller& c)
{
    return c.isAdmin() || text::iequalsAscii(text::trim(m.madmin), c.user.login);
}

ModuleRecord Call::requireModuleAccess(std::string_view param, std::string_view type,
                                       Storage::ModuleParts parts) const
{
    const std::string id = text(param, 20);
    if (!std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
        badParam(std::string(param));
    auto m = db().moduleInAccount(me().user.accountId, id, parts);
    if (!m || (!type.empty() && m->mtype != type))
        throw ApiError(Failure::NotFound, kNoSuchModule);
    if (!mayUseModule(*m, me()))
        throw ApiError(Failure::NotMember);
    return *m;
}

ModuleRecord Call::requireModuleAdmin(std::string_view param, std::string_view type) const
{
    ModuleRecord m = requireModuleAccess(param, type);
    if (!administersModule(m, me()))
        throw ApiError(Failure::NotMadmin);
    return m;
}

// ---------------------------------------------------------------- Service

Service::Service(Storage& storage, Settings settings, Clock clock)
    : storage_(storage), settings_(std::move(settings)), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] {
            return static_cast<int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
        };
    for (const auto& m : methodTable())
        addMethod(m);
    storage_.setQuota({settings_.quotaDocuments, settings_.quotaModules, settings_.quotaSubUsers, settings_.quotaBytes});
    // The list of rights is fixed when the database is made.
    rightCount_ = storage_.rightNames().size();
    // Bound by user, not by name: a sub-user or a later sign-up under that login never gains "88".
    if (!settings_.templateAdminLogin.empty()) {
        const std::string login = text::asciiLower(settings_.templateAdminLogin);
        if (auto admin = storage_.userByLogin(login); admin && admin->isAdmin) {
            templateAdminId_ = admin->id;
            storage_.putSetting(kTemplateAdminBinding, login + ":" + std::to_string(admin->id));
        } else {
            templateAdminUser();
        }
    }
}

int64_t Service::templateAdminUser()
{
    const int64_t bound = templateAdminId_;
    if (bound != 0 || settings_.templateAdminLogin.empty())
        return bound;
    const int64_t now = clock_();
    int64_t last = templateAdminLookedAt_;
    if (last != 0 && now - last < 5)
        return 0;
    if (!templateAdminLookedAt_.compare_exchange_strong(last, now))
        return templateAdminId_;
    // Only a binding some start made for this same login counts; the login alone never does.
    const auto stored = storage_.settings();
    const auto it = stored.find(kTemplateAdminBinding);
    const std::string prefix = text::asciiLower(settings_.templateAdminLogin) + ":";
    if (it != stored.end() && it->second.rfind(prefix, 0) == 0)
        if (auto id = num::parseInt(it->second.substr(prefix.size())); id && *id > 0)
            templateAdminId_ = *id;
    return templateAdminId_;
}

void Service::addMethod(MethodSpec spec)
{
    const std::string folded = text::asciiLower(spec.name);
    auto it = byFoldedName_.find(folded);
    if (it != byFoldedName_.end()) {
        methods_[it->second] = std::move(spec);
        return;
    }
    byFoldedName_.emplace(folded, methods_.size());
    methods_.push_back(std::move(spec));
}

const MethodSpec* Service::lookup(std::string_view name) const
{
    auto it = byFoldedName_.find(text::asciiLower(name));
    if (it == byFoldedName_.end())
        return nullptr;
    const MethodSpec& m = methods_[it->second];
    if (settings_.strictNames && m.name != name)
        return nullptr;
    return &m;
}

std::vector<std::string> Service::rightsOf(const UserRecord& user)
{
    std::vector<std::string> codes;
    if (user.isAdmin) {
        codes.push_back("99");
        const size_t n = rightCount_;
        for (size_t i = 0; i < n; ++i)
            codes.push_back(std::to_string(i));
    } else if (user.rights != "x") {
        codes = text::split(user.rights, ',');
    }
    if (const int64_t admin = templateAdminUser(); admin != 0 && user.id == admin)
        codes.push_back("88");
    return codes;
}

Caller Service::authenticate(const std::string& token, int64_t now, bool readOnly)
{
    if (token.empty())
        throw ApiError(Failure::AuthToken);
    const std::string hash = tokenHash(token);
    auto owner = storage_.tokenOwner(hash);
    if (!owner)
        throw ApiError(Failure::AuthToken);
    const TokenRecord& t = owner->first;
    const int64_t idle = settings_.tokenIdleMinutes * 60;
    const bool expired = now >= t.expiresAt || now - t.lastUsedAt >= idle;
    if (readOnly && (expired || now - t.lastUsedAt >= 60))
        throw NeedsWorker{};
    if (expired) {
        storage_.dropToken(hash);
        throw ApiError(Failure::AuthToken);
    }
    if (!owner->second.accountActive)
        throw ApiError(Failure::AuthToken);
    // Refreshing at most once a minute keeps busy sessions from writing on every request.
    // Without room for the refresh the request still goes on: reads need no write.
    if (now - t.lastUsedAt >= 60) {
        try {
            storage_.touchToken(hash, now);
        } catch (const StorageFull&) {
        }
    }
    Caller c;
    c.user = std::move(owner->second);
    c.tokenHash = hash;
    c.codes = rightsOf(c.user);
    return c;
}

std::string Service::dispatch(std::string_view body, const std::string& remoteAddr, std::string& logName,
                              int64_t& userId, Mode mode, Turn* turn)
{
    const bool lightOnly = mode == Mode::Light;
    FormResult form = decodeForm(body);
    if (!form.ok())
        throw ApiError(*form.failure, form.detail);
    if (!signIsValid(form.fields))
        throw ApiError(Failure::AuthSign);

    const int64_t now = clock_();
    Call call(*this, form.fields, remoteAddr, now);

    const std::string* t = call.find("t");
    if (!t || t->empty() || t->size() > 12
        || !std::all_of(t->begin(), t->end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ApiError(Failure::AuthTime);
    // `t` is not held against this clock: a computer whose date is off must still sign in, and the
    // sign-in dialog tells its user about the date.

    const std::string* s = call.find("s");
    const MethodSpec* method = s ? lookup(*s) : nullptr;
    if (!method)
        throw ApiError(Failure::BadMethod);
    if ((mode == Mode::Light || mode == Mode::Plain) && method->costly && method->costly(call))
        throw NeedsCostlyWorker{};
    if (lightOnly && (!method->light || method->access == Access::Open || !method->light(call)))
        throw NeedsWorker{};
    logName = method->name;

    if (method->access != Access::Open) {
        const std::string* token = call.find("token");
        call.caller = authenticate(token ? *token : std::string(), now, lightOnly);
        userId = call.caller->user.id;
        if (method->access == Access::Admin)
            call.requireAdmin();
        else if (method->access == Access::Publisher)
            call.requireRight("88", Failure::NoPublish);
    }

    if (mode == Mode::Costly && turn) {
        // Shared by account, not by token: more sign-ins would otherwise buy more turns.
        const int64_t account = call.caller ? call.caller->user.accountId : 0;
        if (turn->account && *turn->account != account) {
            fair_.leave(*turn->account);
            turn->account.reset();
        }
        if (!turn->account) {
            switch (fair_.enter(account, [resume = *turn->resume, account] { resume(account); })) {
            case FairShare::Entry::Run:
                turn->account = account;
                break;
            case FairShare::Entry::Queued:
                throw WaitsItsTurn{};
            case FairShare::Entry::Full:
                throw ApiError(Failure::Busy);
            }
        }
    }

    Json data = method->handler(call);
    std::string word = "ok";
    if (auto it = data.find("msg"); it != data.end() && it->is_string())
        word = it->get<std::string>();
    return successEnvelope(data, word);
}

std::string Service::handle(std::string_view body, const std::string& remoteAddr)
{
    return *run(body, remoteAddr, Mode::All).reply;
}

Service::Outcome Service::handleLight(std::string_view body, const std::string& remoteAddr)
{
    if (!storage_.readsNeverWait())
        return {};
    return run(body, remoteAddr, Mode::Light);
}

Service::Outcome Service::handlePlain(std::string_view body, const std::string& remoteAddr)
{
    return run(body, remoteAddr, Mode::Plain);
}

std::optional<std::string> Service::handleCostly(std::string_view body, const std::string& remoteAddr,
                                                 const Resume& resume, std::optional<int64_t> turnOf)
{
    return run(body, remoteAddr, Mode::Costly, &resume, turnOf).reply;
}

// Through the request log, like every line, so that a stalled error output never holds up the
// thread that answers, which may be one that serves connections.
void Service::logError(const std::string& method, const char* what)
{
    if (!logging_)
        return;
    std::string line = "error in " + method + ": " + what;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    log_.append(line.data(), line.size(), true);
}

Service::Outcome Service::run(std::string_view body, const std::string& remoteAddr, Mode mode, const Resume* resume,
                              std::optional<int64_t> turnOf)
{
    const auto started = std::chrono::steady_clock::now();
    std::string logName = "?";
    int64_t userId = 0;
    int ret = 200;
    std::string reply;
    // Counts refused here are made by a costly worker instead.
    struct RefuseCounts {
        bool before = countsRefusedHere();
        explicit RefuseCounts(bool refuse) { countsRefusedHere() = refuse; }
        ~RefuseCounts() { countsRefusedHere() = before; }
    } refuseCounts(mode == Mode::Light || mode == Mode::Plain);
    Turn turn{fair_, resume, turnOf};
    // On SQLite the request's queries share one connection and one snapshot until it is answered.
    // PostgreSQL takes a pooled connection per call instead: a connection is not held while the
    // request hashes a password or waits for a worker, and a list's count, kept under the
    // module's generation read before it, is never older than the page read after it.
    struct RequestScope {
        Storage& s;
        explicit RequestScope(Storage& st) : s(st) { s.beginRequest(); }
        ~RequestScope() { s.endRequest(); }
    } scope(storage_);
    try {
        reply = dispatch(body, remoteAddr, logName, userId, mode, resume ? &turn : nullptr);
    } catch (const NeedsWorker&) {
        return {};
    } catch (const NeedsCostlyWorker&) {
        return {std::nullopt, true};
    } catch (const CountRefused&) {
        return {std::nullopt, true};
    } catch (const WaitsItsTurn&) {
        return {std::nullopt, true};
    } catch (const ApiError& e) {
        ret = e.ret();
        reply = failureEnvelope(e.ret(), e.message());
    } catch (const StorageFull&) {
        ret = failureRet(Failure::StorageFull);
        reply = failureEnvelope(ret, failureMessage(Failure::StorageFull));
    } catch (const StorageBusy& e) {
        ret = failureRet(Failure::Busy);
        reply = failureEnvelope(ret, failureMessage(Failure::Busy));
        logError(logName, (std::string("busy: ") + e.what()).c_str());
    } catch (const QuotaFull& e) {
        static const char* const what[] = {kQuotaDocuments, kQuotaModules, kQuotaSubUsers, kQuotaBytes};
        ret = failureRet(Failure::Quota);
        reply = failureEnvelope(ret, failureMessage(Failure::Quota, what[static_cast<int>(e.full)]));
    } catch (const std::exception& e) {
        ret = failureRet(Failure::Server);
        reply = failureEnvelope(ret, failureMessage(Failure::Server));
        logError(logName, e.what());
    } catch (...) {
        // Whatever a method or library throws, the request is answered and the worker lives on.
        ret = failureRet(Failure::Server);
        reply = failureEnvelope(ret, failureMessage(Failure::Server));
        logError(logName, "unknown exception");
    }
    if (logging_) {
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Only the method's own spelling, the user id, ret and time: request values never reach the log.
        char line[160];
        const int n = std::snprintf(line, sizeof line, "s=%s user=%lld ret=%d ms=%.1f\n", logName.c_str(),
                                    static_cast<long long>(userId), ret, ms);
        if (n > 0) {
            size_t length = std::min(static_cast<size_t>(n), sizeof line - 1);
            line[length - 1] = '\n';  // a cut line still ends as a line
            log_.append(line, length);
        }
    }
    return {std::move(reply), false};
}

} // namespace svc
