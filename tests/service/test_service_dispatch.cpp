// The checks every request passes before a method runs, on an in-process service with a clock
// the test moves: time window, method names, tokens and their life, access rules.
#include "apiclient.h"
#include "dbfile.h"
#include "passwords.h"
#include "pgstorage.h"
#include "service.h"
#include "serviceprocess.h"
#include "sqlitestorage.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <semaphore>
#include <thread>

using svc::Json;

namespace {

// Exercises the request checks of svc::Service in-process, with Fixture owning a temporary SQLite
// file or a PostgreSQL test database, the storage on it, and a service whose clock reads
// Fixture::now, so a test ages tokens by moving `now`. Fixture::start registers test.* methods for
// each access level, the parameter readers, module checks, throwing handlers and a costly handler
// held on a semaphore. call() signs a body and sends it through handle(); serve() passes it
// through handleLight, handlePlain and handleCostly in turn, as the server would. Each slot except
// noFreeConnectionAnswersBusy builds a fresh Fixture, so no state carries between data rows.
// kStart is the fixture's starting Unix time.
constexpr int64_t kStart = 1'800'000'000;
// Seconds per hour; the signing offset (8 h) and the token ages in the tests are written in it.
constexpr int64_t kHour = 3600;

// Member order matters: `dir` must be constructed before `dbPath` reads it, and `storage` before
// `service`, which is built on a reference to it.
struct Fixture {
    QTemporaryDir dir;
    // An SQLite file, or a fresh database of the test cluster when the suite runs on PostgreSQL.
    const QString dbPath = testsupport::testClusterConninfo().isEmpty() ? dir.filePath("t.db")
                                                                        : testsupport::createTestDatabase();
    // Owned here rather than by the service, so start() can replace the service and keep the
    // database, as after a restart.
    std::unique_ptr<svc::Storage> storage;
    std::unique_ptr<svc::Service> service;
    // The service's only clock: the lambda in start() reads it on each request, so assigning it
    // between calls shifts every time check.
    int64_t now = kStart;

    explicit Fixture(svc::Settings settings = {})
    {
        // The backend follows the form of `dbPath`: a conninfo from the test cluster selects
        // PgStorage, a file path SQLite.
        if (svc::isPostgresTarget(dbPath.toStdString()))
            storage = std::make_unique<svc::PgStorage>(dbPath.toStdString());
        else
            storage = std::make_unique<svc::SqliteStorage>(dbPath.toStdString());
        start(settings);
    }
    ~Fixture()
    {
        // The service goes first because it holds a reference to *storage; the storage goes next
        // so no connection is open when the database is dropped.
        service.reset();
        storage.reset();
        // Only a PostgreSQL conninfo contains "dbname="; an SQLite file goes away with `dir`,
        // whose QTemporaryDir removes it on destruction.
        if (dbPath.contains("dbname="))
            testsupport::dropTestDatabase(dbPath);
    }

    // A new service on the same database, as after a restart.
    void start(svc::Settings settings)
    {
        // Replacing `service` discards the old one with its methods and settings; the methods
        // below are registered again each time.
        service = std::make_unique<svc::Service>(*storage, settings, [this] { return now; });
        service->setLogging(false);
        service->addMethod({"test.whoami", svc::Access::SignedIn,
                            [](svc::Call& c) { return Json{{"suser", c.me().user.login}}; }});
        service->addMethod({"test.adminOnly", svc::Access::Admin, [](svc::Call&) { return Json::object(); }});
        service->addMethod({"test.publish", svc::Access::Publisher, [](svc::Call&) { return Json::object(); }});
        // The module id arrives in the `mjzb` parameter and must be of type "one"; the reply
        // echoes the module's id so a test can see which module passed.
        service->addMethod({"test.module", svc::Access::SignedIn, [](svc::Call& c) {
                                return Json{{"mjzb", c.requireModuleAccess("mjzb", "one").mjzb}};
                            }});
        // Checks module administration only, with no type argument, so a module of the other type
        // can pass here while test.module refuses it.
        service->addMethod({"test.moduleAdmin", svc::Access::SignedIn, [](svc::Call& c) {
                                return Json{{"mjzb", c.requireModuleAdmin("fjzb").mjzb}};
                            }});
        // Open, so it needs no token: `title` is required up to 4 characters, `note` optional up
        // to 3 with "none" as default, `kind` one of two words, `page` an integer from 1 to 200.
        service->addMethod({"test.params", svc::Access::Open, [](svc::Call& c) {
                                Json d = Json::object();
                                d["title"] = c.text("title", 4);
                                d["note"] = c.optionalText("note", 3, "none");
                                d["kind"] = c.oneOf("kind", {"set", "del"});
                                d["page"] = c.integer("page", 1, 200);
                                return d;
                            }});
        // The trailing predicate accepts every call, which is what lets the light-read test see
        // this method answered on the reading thread.
        service->addMethod({"test.light", svc::Access::SignedIn,
                            [](svc::Call& c) { return Json{{"suser", c.me().user.login}}; },
                            [](const svc::Call&) { return true; }});
        // Both throwing methods expect a 500 with the generic Server message, so neither "disk on
        // fire" nor the value 42 may reach the reply.
        service->addMethod({"test.broken", svc::Access::Open,
                            [](svc::Call&) -> Json { throw std::runtime_error("disk on fire"); }});
        service->addMethod({"test.thrownValue", svc::Access::Open, [](svc::Call&) -> Json { throw 42; }});
        // No light predicate (nullptr) and a costly predicate that accepts every call; the handler
        // counts itself as running, then blocks on `letGo` so a test can hold as many runs open as
        // it likes.
        service->addMethod({"test.costly", svc::Access::SignedIn,
                            [this](svc::Call& c) {
                                ++costlyRunning;
                                letGo.acquire();
                                --costlyRunning;
                                return Json{{"suser", c.me().user.login}};
                            },
                            nullptr, [](const svc::Call&) { return true; }});
    }

    // Signed as the client signs, with `t` on this fixture's clock (a UTC client: Unix time − 8 h).
    Json call(apitest::Params p)
    {
        // A `t` given by the test is kept, so the time-window test can send bad values; otherwise
        // now − 8 h, e.g. kStart gives 1 799 971 200.
        if (std::none_of(p.begin(), p.end(), [](const auto& kv) { return kv.first == "t"; }))
            p.emplace_back("t", std::to_string(now - 8 * kHour));
        const QByteArray body = apitest::signedBody(p);
        // handle() returns the JSON reply as text; every request comes from the loopback address.
        return Json::parse(service->handle(body.toStdString(), "127.0.0.1"));
    }

    // As the server runs a request: on the reading thread when handleLight() answers it, else on
    // a worker, and costly work on a costly worker. `light` and `costly` tell where it was answered.
    Json serve(apitest::Params p, bool& light, bool* costly = nullptr)
    {
        // Appended always, unlike call(), since no caller of serve() sends its own `t`.
        p.emplace_back("t", std::to_string(now - 8 * kHour));
        const std::string body = apitest::signedBody(p).toStdString();
        // A reply here means the reading thread answered it; no reply hands it on, marked costly
        // or not.
        svc::Service::Outcome out = service->handleLight(body, "127.0.0.1");
        light = out.reply.has_value();
        // Only requests not marked costly go to a plain worker; a costly one skips straight to
        // handleCostly.
        if (!out.reply && !out.costly)
            out = service->handlePlain(body, "127.0.0.1");
        // Costly means neither the reading thread nor a plain worker produced a reply.
        if (costly)
            *costly = !out.reply;
        if (!out.reply)
            out.reply = service->handleCostly(body, "127.0.0.1", [](int64_t) {});
        return out.reply ? Json::parse(*out.reply) : Json();
    }

    // The signed body of a request, with `t` on this fixture's clock.
    std::string body(apitest::Params p) const
    {
        p.emplace_back("t", std::to_string(now - 8 * kHour));
        // Same signing as serve(), kept as text so a test can feed one body to several handle*
        // calls.
        return apitest::signedBody(p).toStdString();
    }

    // test.costly waits in its handler until let go.
    std::atomic<int> costlyRunning{0};
    // Starts at zero, so every test.costly handler blocks until the test releases a permit for it.
    std::counting_semaphore<1024> letGo{0};

    // Creates an account whose administrator has this login and the password "secret1", remembers
    // its id in accountOf, then signs in; returns the token, or an empty string when sign-in
    // fails.
    std::string addAccount(const std::string& login)
    {
        svc::NewUser u;
        u.login = login;
        u.displayName = login;
        u.email = "a@b.cn";
        u.password = svc::makeVerifier(apitest::md5Hex("secret1"));
        const auto account = storage->createAccount(u, now);
        Q_ASSERT(account);
        accountOf[login] = *account;
        return signIn(login);
    }

    // The administrator's account must have been made with addAccount first: accountOf.at throws
    // for an unknown login. `rights` is stored as given.
    std::string addSubUser(const std::string& admin, const std::string& login, const std::string& rights)
    {
        svc::NewUser u;
        u.login = login;
        u.displayName = login;
        u.rights = rights;
        u.password = svc::makeVerifier(apitest::md5Hex("secret1"));
        storage->addSubUser(accountOf.at(admin), u, now);
        return signIn(login);
    }

    std::string signIn(const std::string& login)
    {
        // The password travels as the MD5 hex of "secret1", the form the verifier was made from in
        // addAccount and addSubUser.
        const Json r = call({{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", apitest::md5Hex("secret1")}});
        // An empty string, not an exception, when the reply carries no token.
        return r["data"].value("token", std::string());
    }

    // Login of each account administrator to the account id that createAccount returned.
    std::map<std::string, int64_t> accountOf;
};

// The numeric status every reply carries in "ret", alongside the HTTP-like codes 200, 400, 401 and
// so on.
int ret(const Json& j) { return j["ret"].get<int>(); }

} // namespace

// Each slot with a _data companion runs once per row added there, each time with a new Fixture.
class DispatchTest : public QObject {
    Q_OBJECT
private slots:
    // Crypto must be ready before any request is signed or any password verifier made.
    void initTestCase() { QVERIFY(svc::initCrypto()); }
    void requestTimeMustBeDigitsButMayBeFarFromTheClock_data();
    void requestTimeMustBeDigitsButMayBeFarFromTheClock();
    void methodNamesIgnoreCaseUnlessStrict_data();
    void methodNamesIgnoreCaseUnlessStrict();
    void tokenMethodsRefuseMissingForeignAndMalformedTokens_data();
    void tokenMethodsRefuseMissingForeignAndMalformedTokens();
    void tokenExpiresAfterADayIdleAndIsRefreshedByUse();
    void tokenDiesAfterThirtyDaysHoweverOftenUsed();
    void accessRulesComeFromTheTokensUser();
    void lightReadsOnTheReadingThreadLeaveEveryWriteToWorkers();
    void costlyWorkRunsAFewAtATimePerAccount();
    void listWhoseCountIsNotKnownIsCostlyWork();
    void unexpectedErrorAnswersServerWithoutDetail_data();
    void unexpectedErrorAnswersServerWithoutDetail();
    void noFreeConnectionAnswersBusy();
    void parametersAreReadWithWhitelistsAndLengthLimits_data();
    void parametersAreReadWithWhitelistsAndLengthLimits();
    void moduleAccessIsMembershipByWholeNameWithinTheAccount_data();
    void moduleAccessIsMembershipByWholeNameWithinTheAccount();
};

// Only the form of `t` is checked, not its distance from the clock: two days either way, a year
// off and zero all pass, while non-digits, a sign, an empty value and 13 digits fail.
void DispatchTest::requestTimeMustBeDigitsButMayBeFarFromTheClock_data()
{
    QTest::addColumn<QString>("t");
    QTest::addColumn<int>("expected");
    const int64_t now = kStart;
    const int64_t day = 24 * kHour;
    QTest::addRow("UTC client (Unix time - 8 h)") << QString::number(now - 8 * kHour) << 200;
    QTest::addRow("computer two days behind") << QString::number(now - 8 * kHour - 2 * day) << 200;
    QTest::addRow("computer two days ahead") << QString::number(now - 8 * kHour + 2 * day) << 200;
    // A year back without the 8 h shift, so also off by the client's zone.
    QTest::addRow("a year off") << QString::number(now - 365 * day) << 200;
    QTest::addRow("zero") << QString("0") << 200;
    QTest::addRow("not digits") << QString("17e8") << 400;
    QTest::addRow("negative") << QString("-5") << 400;
    QTest::addRow("empty") << QString("") << 400;
    QTest::addRow("longer than 12 digits") << QString("1234567890123") << 400;
}

void DispatchTest::requestTimeMustBeDigitsButMayBeFarFromTheClock()
{
    QFETCH(QString, t);
    QFETCH(int, expected);
    Fixture f;
    // The user does not exist, so a request past the time check ends in a failed sign-in (401),
    // telling it apart from the 400 of a bad `t`.
    const Json r = f.call({{"s", "wkuser.login"}, {"t", t.toStdString()}, {"u", "nobody1"}, {"p", "x"}});
    if (expected == 200) {
        QCOMPARE(ret(r), 401);  // past the time check: the sign-in itself fails
    } else {
        QCOMPARE(ret(r), 400);
        QCOMPARE(r["msg"].get<std::string>(), svc::failureMessage(svc::Failure::AuthTime));
    }
}

void DispatchTest::methodNamesIgnoreCaseUnlessStrict_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // With strictNames off a method name matches whatever its case; with it on, only the exact
    // registered spelling.
    QTest::addRow("exact, lenient") << false << "wkuser.login" << true;
    QTest::addRow("other case, lenient") << false << "WKUSER.Login" << true;
    QTest::addRow("exact, strict") << true << "wkuser.login" << true;
    QTest::addRow("other case, strict") << true << "Wkuser.login" << false;
    QTest::addRow("unknown") << false << "wkuser.logout" << false;
    QTest::addRow("prefix only") << false << "wkuser" << false;
    QTest::addRow("empty") << false << "" << false;
}

void DispatchTest::methodNamesIgnoreCaseUnlessStrict()
{
    QFETCH(bool, strict);
    QFETCH(QString, name);
    QFETCH(bool, found);
    svc::Settings s;
    s.strictNames = strict;
    Fixture f(s);
    // A found method still fails the sign-in with 401, since nobody1 does not exist; an unknown
    // one stops earlier with 400 and BadMethod.
    const Json r = f.call({{"s", name.toStdString()}, {"u", "nobody1"}, {"p", "x"}});
    QCOMPARE(ret(r), found ? 401 : 400);
    if (!found)
        QCOMPARE(r["msg"].get<std::string>(), svc::failureMessage(svc::Failure::BadMethod));
}

void DispatchTest::tokenMethodsRefuseMissingForeignAndMalformedTokens_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<QString>("token");
    // `send` false leaves the parameter out entirely, unlike an empty token which is sent.
    QTest::addRow("no token parameter") << false << "";
    QTest::addRow("empty token") << true << "";
    // 64 characters of the right look, but never issued by this service.
    QTest::addRow("never issued") << true << QString(64, QLatin1Char('a'));
    QTest::addRow("not hex") << true << "'; DROP TABLE login_token; --";
    // "HASH" and "UPPER" are replaced in the slot, since the real token exists only once the
    // Fixture has signed in.
    QTest::addRow("the stored hash instead of the token") << true << "HASH";
    QTest::addRow("real token in capitals") << true << "UPPER";
}

void DispatchTest::tokenMethodsRefuseMissingForeignAndMalformedTokens()
{
    QFETCH(bool, send);
    QFETCH(QString, token);
    Fixture f;
    const std::string real = f.addAccount("owner01");
    QVERIFY(!real.empty());
    std::string t = token.toStdString();
    // Sending tokenHash(real) shows the hash that tokenHash gives is not accepted in place of the
    // token.
    if (t == "HASH")
        t = svc::tokenHash(real);
    else if (t == "UPPER")
        t = QString::fromStdString(real).toUpper().toStdString();
    apitest::Params p{{"s", "test.whoami"}};
    if (send)
        p.emplace_back("token", t);
    const Json r = f.call(p);
    QCOMPARE(ret(r), 401);
    // The refusal carries 401 both as "ret" and as data.code.
    QCOMPARE(r["data"]["code"].get<int>(), 401);
    QCOMPARE(r["msg"].get<std::string>(), svc::failureMessage(svc::Failure::AuthToken));
    // The real one still works.
    QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", real}})), 200);
}

// Idle limit of a day: each use renews it. Traced: use at 23 h renews, the use at 46 h is 23 h
// idle and passes, at 70 h it is 24 h idle and fails.
void DispatchTest::tokenExpiresAfterADayIdleAndIsRefreshedByUse()
{
    Fixture f;
    const std::string token = f.addAccount("owner01");
    f.now += 23 * kHour;
    QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", token}})), 200);
    f.now += 23 * kHour;  // 46 h after sign-in, 23 h after the last use
    const Json r = f.call({{"s", "test.whoami"}, {"token", token}});
    QCOMPARE(ret(r), 200);
    QCOMPARE(r["data"]["suser"].get<std::string>(), std::string("owner01"));
    f.now += 24 * kHour;
    QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", token}})), 401);
    f.now -= 1 * kHour;  // the expired token is gone, not merely out of date
    // Back to 69 h, only 23 h after the last use, and still refused: the failed use at 70 h
    // removed the token.
    QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", token}})), 401);
}

// Uses every 20 h keep the idle limit from firing (h = 20, 40, … 700), yet at 720 h, 30 days after
// sign-in and only 20 h after the last use, the token is refused.
void DispatchTest::tokenDiesAfterThirtyDaysHoweverOftenUsed()
{
    Fixture f;
    const std::string token = f.addAccount("owner01");
    for (int h = 20; h < 720; h += 20) {
        f.now = kStart + h * kHour;
        QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", token}})), 200);
    }
    f.now = kStart + 720 * kHour;
    QCOMPARE(ret(f.call({{"s", "test.whoami"}, {"token", token}})), 401);
}

void DispatchTest::accessRulesComeFromTheTokensUser()
{
    Fixture f;
    const std::string admin = f.addAccount("owner01");
    // A sub-user of owner01's account with rights "0,2,4", but not its administrator.
    const std::string sub = f.addSubUser("owner01", "clerk01", "0,2,4");
    const std::string publisher = f.addAccount("gallery01");
    svc::Settings s;
    s.templateAdminLogin = "Gallery01";  // compared lower-cased, as logins are stored
    f.start(s);  // the template administrator is looked up when the service starts
    // The service built by start(s) reads the earlier tokens from the same database, so they still
    // work.
    QCOMPARE(ret(f.call({{"s", "test.adminOnly"}, {"token", admin}})), 200);
    // The sub-user names the administrator in `u`; the reply is still 403, since the caller is
    // taken from the token alone.
    const Json refused = f.call({{"s", "test.adminOnly"}, {"token", sub}, {"u", "owner01"}});
    QCOMPARE(ret(refused), 403);
    QCOMPARE(refused["msg"].get<std::string>(), svc::failureMessage(svc::Failure::NotAdmin));
    // Being an account administrator does not make one the template administrator needed by
    // Publisher methods.
    QCOMPARE(ret(f.call({{"s", "test.publish"}, {"token", admin}})), 403);
    QCOMPARE(ret(f.call({{"s", "test.publish"}, {"token", publisher}})), 200);
}

// Where each request is answered: a light read of a token in use stays on the reading thread,
// while anything that writes, such as refreshing or dropping a token, goes to a worker.
void DispatchTest::lightReadsOnTheReadingThreadLeaveEveryWriteToWorkers()
{
    Fixture f;
    const std::string token = f.addAccount("owner01");
    // Only a store whose reads never wait lets a request run on the thread that read it.
    const bool local = f.storage->readsNeverWait();
    // Set by each serve() call: true when handleLight answered.
    bool light = false;
    struct Step {
        const char* what;
        int64_t later;        // seconds on the clock before the request
        const char* method;
        int ret;
        // The expectation for a local store; on a store whose reads may wait, `light` is always
        // false.
        bool light;           // answered on the reading thread (on a local store)
    };
    // Each row advances the clock before its request; the token is the one just signed in, so the
    // first row finds it freshly used.
    const Step steps[] = {
        {"a light read, token used just now", 0, "test.light", 200, true},
        {"a method that is not a light read", 0, "test.whoami", 200, false},
        {"a token due for its refresh goes to a worker", 61, "test.light", 200, false},
        {"refreshed, it is light again", 0, "test.light", 200, true},
        {"an expired token goes to a worker, which drops it", 24 * kHour, "test.light", 401, false},
        {"a dropped token is refused on the reading thread", 0, "test.light", 401, true},
    };
    for (const Step& s : steps) {
        f.now += s.later;
        const Json r = f.serve({{"s", s.method}, {"token", token}}, light);
        QVERIFY2(ret(r) == s.ret, s.what);
        // Combines the two cases: a store whose reads may wait must never answer on the reading
        // thread.
        QVERIFY2(light == (local && s.light), s.what);
        if (s.ret == 200)
            QCOMPARE(r["data"]["suser"].get<std::string>(), std::string("owner01"));
    }
    // A token revoked in the database is refused at once: tokens are read on every request.
    const std::string second = f.signIn("owner01");
    // A second token for the same user, so the rows above cannot have left it refreshed or
    // dropped.
    QCOMPARE(ret(f.serve({{"s", "test.light"}, {"token", second}}, light)), 200);
    // Removes every token behind the service's back; the next request must still see it gone.
    QVERIFY(dbfile::exec(f.dbPath, "DELETE FROM login_token"));
    QCOMPARE(ret(f.serve({{"s", "test.light"}, {"token", second}}, light)), 401);
    // On a local store the refusal of a missing token comes from the reading thread.
    QCOMPARE(light, local);
    // A wrong signature needs no storage: refused where it was read.
    const std::string bad = "s=test.light&token=" + second + "&t=1&sign=0";
    // `t=1` passes the time check, so only the wrong `sign=0` can refuse this body.
    const auto refused = f.service->handleLight(bad, "127.0.0.1").reply;
    QVERIFY(refused.has_value() == local);
    if (refused)
        QCOMPARE(ret(Json::parse(*refused)), svc::failureRet(svc::Failure::AuthSign));
}

// Per-account limit on costly work: kCostlyPerAccount handlers run, kCostlyWaiting more are queued
// without a thread, one more gets BUSY; another account is not held back.
void DispatchTest::costlyWorkRunsAFewAtATimePerAccount()
{
    Fixture f;
    const std::string a = f.addAccount("owner01"), b = f.addAccount("other01");
    // Built once, so every call below sends byte for byte the same signed request.
    const std::string fromA = f.body({{"s", "test.costly"}, {"token", a}});
    const std::string fromB = f.body({{"s", "test.costly"}, {"token", b}});
    // Found costly where costly work may not run: handed on, not run.
    for (bool light : {true, false}) {
        // Neither handleLight nor handlePlain may run a costly method; each only reports it, with
        // no reply.
        const auto out = light ? f.service->handleLight(fromA, "127.0.0.1") : f.service->handlePlain(fromA, "127.0.0.1");
        QVERIFY(!out.reply);
        // (A store whose reads may wait runs nothing on the reading thread.)
        QCOMPARE(out.costly, !light || f.storage->readsNeverWait());
    }
    // Nothing reached the handler yet, which would show as a raised count.
    QCOMPARE(f.costlyRunning.load(), 0);

    std::atomic<int> resumed{0};
    std::atomic<int64_t> resumedFor{0};
    // Called with the account id when a turn is handed to a queued request; counted so the test
    // can see how many were handed on.
    const svc::Service::Resume resume = [&](int64_t account) {
        resumedFor = account;
        ++resumed;
    };
    std::vector<std::thread> running;
    std::vector<std::optional<std::string>> replies(3);
    // How many costly handlers one account may have running at once.
    const int share = svc::Service::kCostlyPerAccount;
    for (int i = 0; i < share; ++i)
        running.emplace_back([&, i] { replies[i] = f.service->handleCostly(fromA, "127.0.0.1", resume); });
    // QTRY polls until all `share` threads are inside the handler, blocked on `letGo`.
    QTRY_COMPARE(f.costlyRunning.load(), share);
    // The account's next ones wait their turn without holding a thread; another account's runs.
    for (int i = 0; i < svc::Service::kCostlyWaiting; ++i)
        QVERIFY(!f.service->handleCostly(fromA, "127.0.0.1", resume));
    // Account B's request gets a thread and runs even while A is full and has a queue.
    running.emplace_back([&] { replies[2] = f.service->handleCostly(fromB, "127.0.0.1", resume); });
    QTRY_COMPARE(f.costlyRunning.load(), share + 1);
    // Past those waiting, BUSY.
    const auto busy = f.service->handleCostly(fromA, "127.0.0.1", resume);
    // One past A's running share and its queue: answered at once, not queued.
    QVERIFY(busy);
    const Json refused = Json::parse(*busy);
    QCOMPARE(ret(refused), 503);
    QCOMPARE(QString::fromStdString(refused["msg"].get<std::string>()), QString::fromUtf8("服务器繁忙，请稍后再试"));
    // No turn was handed on yet, since every running handler is still blocked.
    QCOMPARE(resumed.load(), 0);

    // Each turn that ends goes to a waiting request of the same account, which runs holding it.
    f.letGo.release(share + 1);
    // `share + 1` permits cover A's running handlers and B's; each of A's that ends calls resume
    // once for A.
    for (auto& t : running)
        t.join();
    // Each thread's reply, for A and for B, is a success.
    for (const auto& r : replies)
        QVERIFY(r && ret(Json::parse(*r)) == 200);
    // One resume per ending A turn and none for B, whose account has nothing queued.
    QCOMPARE(resumed.load(), share);
    QCOMPARE(resumedFor.load(), f.accountOf["owner01"]);
    // A permit for the resumed run that follows, which also blocks in the handler.
    f.letGo.release(1);
    // The extra account argument runs this as the handed-on turn of owner01, so it is not counted
    // against the share again.
    const auto turn = f.service->handleCostly(fromA, "127.0.0.1", resume, f.accountOf["owner01"]);
    // Runs to the end since a permit was released, and answers as owner01.
    QVERIFY(turn);
    QCOMPARE(Json::parse(*turn)["data"]["suser"].get<std::string>(), std::string("owner01"));
    // Its end hands the turn on again; the account never runs more than its share.
    QCOMPARE(resumed.load(), share + 1);
}

// A page of a list whose count is not yet kept is costly, because counting must run; once counted
// the same page is a light read, while a search stays costly.
void DispatchTest::listWhoseCountIsNotKnownIsCostlyWork()
{
    Fixture f;
    const std::string token = f.addAccount("owner01");
    const int64_t account = f.accountOf["owner01"];
    // The module is made directly in the database, so no service write has counted its list yet.
    QVERIFY(dbfile::exec(f.dbPath, "INSERT INTO module(mjzb, account_id, mtype) VALUES ('m1', "
                                       + std::to_string(account) + ", 'one')"));
    const auto module = f.storage->moduleInAccount(account, "m1");
    QVERIFY(module);
    svc::DocumentRecord d;
    d.moduleId = module->id;
    d.fno = "D1";
    d.fuser = d.fname = "owner01";
    d.f[0] = "2024-03-01";
    // One document dated inside the range asked for below, so the first page has one item.
    QVERIFY(f.storage->insertDocument(account, d, nullptr, f.now));
    const apitest::Params page{{"s", "Wdanone.getDanfpage"}, {"token", token}, {"fjzb", "m1"}, {"page", "1"},
                               {"perpage", "20"}, {"sdate", "2024-01-01"}, {"edate", "2024-12-31"}, {"xsort", "0"}};
    bool light = false, costly = false;
    // Not yet counted: counted by a costly worker, never on the reading thread or a plain worker.
    Json r = f.serve(page, light, &costly);
    // The first, uncounted page is answered only by handleCostly.
    QCOMPARE(ret(r), 200);
    QVERIFY(!light);
    QVERIFY(costly);
    // The costly worker still returns the page itself, not just the count.
    QCOMPARE(r["data"]["items"].size(), size_t(1));
    // Counted now: light again (on the reading thread where the store allows).
    r = f.serve(page, light, &costly);
    // The count kept by the first request makes the second one ordinary.
    QCOMPARE(ret(r), 200);
    QVERIFY(!costly);
    QCOMPARE(light, f.storage->readsNeverWait());
    // A search is costly whatever is known.
    apitest::Params search = page;
    // Any search text makes the request costly, counted or not.
    search.emplace_back("xlike", "owner");
    r = f.serve(search, light, &costly);
    QCOMPARE(ret(r), 200);
    QVERIFY(costly);
}

void DispatchTest::unexpectedErrorAnswersServerWithoutDetail_data()
{
    QTest::addColumn<QString>("method");
    QTest::addRow("standard exception") << "test.broken";
    QTest::addRow("thrown value of no exception class") << "test.thrownValue";
}

void DispatchTest::unexpectedErrorAnswersServerWithoutDetail()
{
    QFETCH(QString, method);
    Fixture f;
    // Both methods are Open, so no token is needed to reach the throwing handler.
    const Json r = f.call({{"s", method.toStdString()}});
    QCOMPARE(ret(r), 500);
    // Only the generic Server message goes back, never the exception's text.
    QCOMPARE(r["msg"].get<std::string>(), svc::failureMessage(svc::Failure::Server));
}

// A store that keeps one of its connections for as long as the test says.
struct HeldStore : svc::PgStorage {
    using PgStorage::PgStorage;
    // Keeps one of the store's connections inside a transaction for as long as `f` runs.
    void whileHeld(const std::function<void()>& f)
    {
        transact(false, [&](svc::sql::Tx&) { f(); });
    }
};

// While every connection of the pool is taken, a request waits its time for one and is then
// answered busy: the database may be fine, the service is only short of connections.
void DispatchTest::noFreeConnectionAnswersBusy()
{
    // Only PostgreSQL keeps a pool of connections; the SQLite run of this suite has nothing to wait for.
    if (testsupport::testClusterConninfo().isEmpty())
        return;
    const QString db = testsupport::createTestDatabase();
    // The guard drops the database even when a QCOMPARE below fails and returns early.
    const auto drop = qScopeGuard([&] { testsupport::dropTestDatabase(db); });
    {
        // Scoped so the store and service close their connections before the guard drops the
        // database.
        HeldStore store(db.toStdString(), {1, 50});
        // A fixed clock at kStart, so the `t` below always passes.
        svc::Service service(store, {}, [] { return kStart; });
        service.setLogging(false);
        // Needs no token, so the reply depends only on getting a connection.
        const std::string body =
            apitest::signedBody({{"s", "site.getloginhtml"}, {"t", std::to_string(kStart - 8 * kHour)}}).toStdString();
        Json r;
        // While the connection is held, the request waits its time and comes back BUSY.
        store.whileHeld([&] { r = Json::parse(service.handle(body, "127.0.0.1")); });
        QCOMPARE(ret(r), 503);
        QCOMPARE(r["msg"].get<std::string>(), svc::failureMessage(svc::Failure::Busy));
        // With the connection released the same body succeeds, so the 503 came from the pool
        // alone.
        QCOMPARE(ret(Json::parse(service.handle(body, "127.0.0.1"))), 200);
    }
}

void DispatchTest::parametersAreReadWithWhitelistsAndLengthLimits_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("note");  // "-" leaves it out
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("refused");  // the parameter named in BAD-PARAM, or "" for success
    QTest::addRow("all good") << "abcd" << "xyz" << "set" << "200" << "";
    // Four characters that take 12 bytes in UTF-8, within the limit of 4.
    QTest::addRow("length counts characters, not bytes") << QString::fromUtf8("四个汉字") << "-" << "del" << "1" << "";
    QTest::addRow("too long") << "abcde" << "-" << "set" << "1" << "title";
    // The NUL sits inside a string of allowed length, so it is refused for the NUL.
    QTest::addRow("NUL inside") << QString("a") + QChar(0) + "b" << "-" << "set" << "1" << "title";
    QTest::addRow("optional holding NUL") << "a" << QString(QChar(0)) << "set" << "1" << "note";
    QTest::addRow("required and empty") << "" << "-" << "set" << "1" << "title";
    QTest::addRow("optional too long") << "a" << "abcd" << "set" << "1" << "note";
    // The whitelist is exact: another case or a trailing blank is outside it.
    QTest::addRow("word outside the list") << "a" << "-" << "SET" << "1" << "kind";
    QTest::addRow("word with a blank") << "a" << "-" << "set " << "1" << "kind";
    // 201 is one past the upper bound 200; 0 is below the lower bound 1.
    QTest::addRow("number out of range") << "a" << "-" << "set" << "201" << "page";
    QTest::addRow("zero below range") << "a" << "-" << "set" << "0" << "page";
    QTest::addRow("not a number") << "a" << "-" << "set" << "1e2" << "page";
    QTest::addRow("number with blank") << "a" << "-" << "set" << " 5" << "page";
    // Too large for any integer type, refused as a bad page instead of overflowing.
    QTest::addRow("huge number") << "a" << "-" << "set" << "99999999999999999999" << "page";
}

void DispatchTest::parametersAreReadWithWhitelistsAndLengthLimits()
{
    QFETCH(QString, title);
    QFETCH(QString, note);
    QFETCH(QString, kind);
    QFETCH(QString, page);
    QFETCH(QString, refused);
    Fixture f;
    apitest::Params p{{"s", "test.params"}, {"title", title.toStdString()}, {"kind", kind.toStdString()},
                      {"page", page.toStdString()}};
    // "-" leaves `note` out, and the method then returns its default "none".
    if (note != "-")
        p.emplace_back("note", note.toStdString());
    const Json r = f.call(p);
    if (refused.isEmpty()) {
        QCOMPARE(ret(r), 200);
        QCOMPARE(r["data"]["note"].get<std::string>(), note == "-" ? std::string("none") : note.toStdString());
        QVERIFY(r["data"]["page"].is_number());
    } else {
        QCOMPARE(ret(r), 400);
        // The message is the fixed prefix followed by the name of the refused parameter.
        QCOMPARE(QString::fromStdString(r["msg"].get<std::string>()), QString::fromUtf8("参数错误：") + refused);
    }
}

// A member is matched by whole login, ignoring case and blanks in the list, only within the
// caller's own account; the module administrator passes without being a member.
void DispatchTest::moduleAccessIsMembershipByWholeNameWithinTheAccount_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("module");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("admin");
    QTest::addRow("account administrator") << "owner01" << "m1" << 200 << 200;
    QTest::addRow("member") << "joann001" << "m1" << 200 << 403;
    // m1's list holds " BOB001 " with blanks and capitals, still matching bob001.
    QTest::addRow("member written in capitals with blanks") << "bob001" << "m1" << 200 << 403;
    // ann001 appears only inside joann001 and is refused, so there is no substring match.
    QTest::addRow("name inside a member's name") << "ann001" << "m1" << 403 << 403;
    QTest::addRow("module administrator not among members") << "carol01" << "m1" << 200 << 200;
    // m2 belongs to other01's account: for owner01 it does not exist (410), though it lists
    // owner01.
    QTest::addRow("another account's module") << "owner01" << "m2" << 410 << 410;
    QTest::addRow("other account's own administrator") << "other01" << "m1" << 410 << 410;
    // m3 is of type "two": refused by test.module, which asks for type "one", but passed by the
    // administration check, which names no type.
    QTest::addRow("module of the other type") << "owner01" << "m3" << 410 << 200;
    QTest::addRow("no such module") << "owner01" << "m99" << 410 << 410;
    // The id is refused as a parameter (400) before any lookup.
    QTest::addRow("SQL in the module id") << "owner01" << "m1' OR '1'='1" << 400 << 400;
}

void DispatchTest::moduleAccessIsMembershipByWholeNameWithinTheAccount()
{
    QFETCH(QString, caller);
    QFETCH(QString, module);
    QFETCH(int, access);
    QFETCH(int, admin);
    Fixture f;
    std::map<std::string, std::string> tokens;
    tokens["owner01"] = f.addAccount("owner01");
    tokens["other01"] = f.addAccount("other01");
    // Sub-users of owner01's account with rights "0"; their module rights come only from the rows
    // inserted below.
    for (const char* u : {"ann001", "joann001", "bob001", "carol01"})
        tokens[u] = f.addSubUser("owner01", u, "0");
    const std::string a = std::to_string(f.accountOf["owner01"]), b = std::to_string(f.accountOf["other01"]);
    // Inserted directly so the member lists can hold blanks and capitals the service might not
    // write.
    QVERIFY(dbfile::exec(f.dbPath,
                         "INSERT INTO module(mjzb, account_id, mtype, musers, madmin) VALUES"
                         " ('m1', " + a + ", 'one', 'joann001, BOB001 ,', 'carol01'),"
                         " ('m2', " + b + ", 'one', 'owner01,', 'owner01'),"
                         " ('m3', " + a + ", 'two', '', '')"));
    const std::string token = tokens.at(caller.toStdString());
    const Json use = f.call({{"s", "test.module"}, {"mjzb", module.toStdString()}, {"token", token}});
    QCOMPARE(ret(use), access);
    if (access == 200)
        QCOMPARE(use["data"]["mjzb"].get<std::string>(), module.toStdString());
    if (access == 410)
        QCOMPARE(QString::fromStdString(use["msg"].get<std::string>()), QString::fromUtf8("模块不存在"));
    if (access == 403)
        QCOMPARE(use["msg"].get<std::string>(), svc::failureMessage(svc::Failure::NotMember));
    const Json manage = f.call({{"s", "test.moduleAdmin"}, {"fjzb", module.toStdString()}, {"token", token}});
    QCOMPARE(ret(manage), admin);
    // NotMadmin is checked only for members who can use the module but not manage it.
    if (admin == 403 && access == 200)
        QCOMPARE(manage["msg"].get<std::string>(), svc::failureMessage(svc::Failure::NotMadmin));
}

// Needs no GUI: the service runs in this process and is reached only through its handle* calls.
QTEST_GUILESS_MAIN(DispatchTest)
#include "test_service_dispatch.moc"
