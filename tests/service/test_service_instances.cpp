// Several service instances over one PostgreSQL database behave as one service: what one
// writes the others read at once, a token revoked on one is refused by all, limits count what
// every instance saw, and writers on every instance, with instances killed now and then, leave
// only whole documents with unique numbers.
#include "apiclient.h"
#include "dbfile.h"
#include "modulekit.h"
#include "serviceprocess.h"

#include <httplib.h>

#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

// Builds a document head with f1 set to a date, f2 set to the given marker and the other fields up
// to f21 empty; later steps find each saved document by this marker.
std::string head(const std::string& f2)
{
    Json j = Json::object();
    for (int n = 1; n <= 21; ++n)
        j["f" + std::to_string(n)] = n == 1 ? "2024-03-15" : "";
    j["f2"] = f2;
    return j.dump();
}

// Three lines, each naming the document and its line.
std::string linesOf(const std::string& marker)
{
    Json a = Json::array();
    // txt1 takes the form marker/1 to marker/3, and the whole-document query at the end of the
    // concurrency test matches it with d.f2 || '/_'.
    for (int i = 1; i <= 3; ++i)
        a.push_back(Json{{"txt1", marker + "/" + std::to_string(i)}, {"txt2", std::to_string(i * 10)}});
    return a.dump();
}

Params listParams(const std::string& module)
{
    // The order of these pairs matters, because callers change perpage and xsort by position, as
    // all[7] and all[8].
    return {{"s", "Wdantwo.getDanfpage"}, {"fjzb", module}, {"sdate", "2024-01-01"}, {"edate", "2024-12-31"},
            {"xkey1", ""},  {"xkey2", ""},   {"page", "1"},        {"perpage", "1"},        {"xsort", "0"},
            {"xlike", ""}};
}

} // namespace

// a_ and b_ run over one shared database, and the token and module made in initTestCase are used
// on both.
class InstancesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void documentSavedOnOneIsListedAndOpenedOnAnother();
    void passwordChangeOnOneEndsOtherSessionsOnAll();
    void templateAdministratorBoundOnOneHoldsOnAll();
    void connectionsEndedByTheServerAreReplacedUnseen();
    void failuresOnEveryInstanceAddUp_data();
    void failuresOnEveryInstanceAddUp();
    void signUpsAndRecoveriesCountOnEveryInstance();
    void signInsMadeAtOnceOnEveryInstanceGetNoMoreFreeTries();
    void quotaReachedThroughOneRefusesOnAnother();
    void concurrentWritersSurviveKilledInstances();

private:
    Reply on(const testsupport::ServiceProcess& s, const std::string& token, Params p)
    {
        return modulekit::as(s.apiUrl(), token, std::move(p));
    }

    testsupport::ServiceProcess a_, b_;
    std::string token_;
    std::string module_;
};

void InstancesTest::initTestCase()
{
    // Without a PostgreSQL cluster the whole class is skipped, since the instances need one
    // database to share.
    if (testsupport::testClusterConninfo().isEmpty())
        QSKIP("several instances need a PostgreSQL database (VELMORA_TEST_PG_DIR)");
    QVERIFY2(a_.start(), qPrintable(a_.errorText()));
    // b_ is pointed at a_'s database before it starts, so both serve the same data.
    b_.shareDatabase(a_.databasePath());
    QVERIFY2(b_.start(), qPrintable(b_.errorText()));
    // The token comes from a_ but is also sent to b_, so b_ must read sessions from the shared
    // database.
    token_ = apitest::signUpAndIn(a_.apiUrl(), "bossmulti", "multi-pass");
    QVERIFY(!token_.empty());
    module_ = modulekit::take(a_.apiUrl(), token_, modulekit::seededTemplate(a_.apiUrl(), token_, "two"), "shared");
    QVERIFY(!module_.empty());
}

void InstancesTest::documentSavedOnOneIsListedAndOpenedOnAnother()
{
    auto countOn = [&](const testsupport::ServiceProcess& s) {
        const Reply r = on(s, token_, listParams(module_));
        if (r.ret() != 200)
            qWarning("%s: %s", qPrintable(s.apiUrl()), r.raw.constData());
        // Returns -1 when the call fails, 0 when the page has no items, and otherwise xnum; with
        // perpage 1, xnum is what carries the total.
        return r.ret() == 200 ? r.data()["items"].size() == 0 ? 0 : r.data()["xnum"].get<int>() : -1;
    };
    // B counts (and keeps the count) before A writes: the count must not outlive A's write.
    QCOMPARE(countOn(b_), 0);
    auto save = [&](const std::string& marker) {
        return on(a_, token_, {{"s", "wdantwo.daninsert"}, {"isprint", "no"}, {"fjzb", module_}, {"fname", "a"},
                               {"jdataf", head(marker)}, {"jdatas", linesOf(marker)}, {"id", "0"}});
    };
    // Each save goes through A and the count is read on B straight after, with no wait, so B must
    // see A's write at once.
    QCOMPARE(save("first").ret(), 200);
    QCOMPARE(countOn(b_), 1);
    QCOMPARE(save("second").ret(), 200);
    QCOMPARE(countOn(b_), 2);
    Params all = listParams(module_);
    all[7].second = "20";  // perpage
    all[8].second = "1";   // oldest first
    const Reply list = on(b_, token_, all);
    QCOMPARE(list.ret(), 200);
    QCOMPARE(list.data()["items"].size(), size_t(2));
    // The fno taken from B's list is used to open the document's lines on B, and its third line
    // must carry txt1 "first/3" from linesOf.
    const Json& doc = list.data()["items"][0];
    QCOMPARE(doc["f2"].get<std::string>(), std::string("first"));
    const Reply lines =
        on(b_, token_, {{"s", "Wdantwo.getdansitem"}, {"fjzb", module_}, {"fno", doc["fno"].get<std::string>()}});
    QCOMPARE(lines.ret(), 200);
    QCOMPARE(lines.data()["items"].size(), size_t(3));
    QCOMPARE(lines.data()["items"][2]["txt1"].get<std::string>(), std::string("first/3"));
}

void InstancesTest::passwordChangeOnOneEndsOtherSessionsOnAll()
{
    // kept signs up on A and elsewhere signs in on B, giving one user two sessions on different
    // instances.
    const std::string kept = apitest::signUpAndIn(a_.apiUrl(), "changermulti", "old-pass");
    QVERIFY(!kept.empty());
    const Reply other = apitest::signIn(b_.apiUrl(), "changermulti", "old-pass");
    QCOMPARE(other.ret(), 200);
    const std::string elsewhere = other.data()["token"].get<std::string>();
    const Params who{{"s", "wkuser.getusers"}};
    QCOMPARE(on(b_, elsewhere, who).ret(), 200);
    // The password is changed through kept, the session on A.
    QCOMPARE(on(a_, kept, {{"s", "wkuser.repwd"}, {"suser", "changermulti"}, {"pwdold", "old-pass"},
                           {"pwdnew", "new-pass"}, {"semail", "c@example.com"}})
                 .ret(),
             200);
    // After the change, the other session is refused on both instances while the changing session
    // still works on B, and only the new password signs in.
    QCOMPARE(on(b_, elsewhere, who).ret(), 401);
    QCOMPARE(on(a_, elsewhere, who).ret(), 401);
    QCOMPARE(on(b_, kept, who).ret(), 200);
    QCOMPARE(apitest::signIn(b_.apiUrl(), "changermulti", "old-pass").ret(), 401);
    QCOMPARE(apitest::signIn(b_.apiUrl(), "changermulti", "new-pass").ret(), 200);
}

void InstancesTest::templateAdministratorBoundOnOneHoldsOnAll()
{
    // Each call signs in afresh on the given instance and reads sauth from that reply.
    auto sauthOn = [](const testsupport::ServiceProcess& s) {
        return apitest::signIn(s.apiUrl(), "tmplmulti", "tmpl-pass").data()["sauth"].get<std::string>();
    };
    // C starts before the account exists: it binds nobody.
    testsupport::ServiceProcess c;
    c.shareDatabase(a_.databasePath());
    QVERIFY2(c.start({"--template-admin", "tmplmulti"}), qPrintable(c.errorText()));
    QVERIFY(!apitest::signUpAndIn(a_.apiUrl(), "tmplmulti", "tmpl-pass").empty());
    // C gets no 88 because the login it names did not exist when it started.
    QCOMPARE(sauthOn(c), std::string("99,0,1,2,3,4"));
    // B restarts naming it and binds it; C takes the binding up, A (which names nobody) does not.
    b_.stop();
    QVERIFY2(b_.start({"--template-admin", "tmplmulti"}), qPrintable(b_.errorText()));
    QCOMPARE(sauthOn(b_), std::string("99,0,1,2,3,4,88"));
    // C is polled for up to 8000 ms, because it need not show B's binding on the first sign-in.
    QTRY_COMPARE_WITH_TIMEOUT(sauthOn(c), std::string("99,0,1,2,3,4,88"), 8000);
    QCOMPARE(sauthOn(a_), std::string("99,0,1,2,3,4"));
}

void InstancesTest::connectionsEndedByTheServerAreReplacedUnseen()
{
    // As after a database restart or a fail-over: every pooled connection of both instances dies.
    const Params list = listParams(module_);
    QCOMPARE(on(a_, token_, list).ret(), 200);
    QCOMPARE(on(b_, token_, list).ret(), 200);
    // Ends every other backend on this database, the pooled connections of both instances
    // included; the query returns "t" when at least one was ended.
    QCOMPARE(dbfile::column(a_.databasePath(), "SELECT count(pg_terminate_backend(pid)) > 0 FROM pg_stat_activity"
                                               " WHERE datname = current_database() AND pid <> pg_backend_pid()"),
             std::vector<std::string>{"t"});
    // The next read on A and the write on B must both succeed, so no caller sees the connections
    // that were ended.
    QCOMPARE(on(a_, token_, list).ret(), 200);
    QCOMPARE(on(b_, token_, {{"s", "wdantwo.daninsert"}, {"isprint", "no"}, {"fjzb", module_}, {"fname", "a"},
                             {"jdataf", head("after")}, {"jdatas", linesOf("after")}, {"id", "0"}})
                 .ret(),
             200);
}

void InstancesTest::failuresOnEveryInstanceAddUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("sign-in at one address") << "sign-in";
    QTest::addRow("password re-check of one user") << "re-check";
}

// Five failures are free, then each waits: three on A and two on B use them up.
void InstancesTest::failuresOnEveryInstanceAddUp()
{
    QFETCH(QString, kind);
    // Each row uses its own login, so the failures counted in one row do not carry into the other.
    const std::string login = kind == "sign-in" ? "slowmulti1" : "slowmulti2";
    const std::string token = apitest::signUpAndIn(a_.apiUrl(), login, "right-pass");
    QVERIFY(!token.empty());
    auto attempt = [&](const testsupport::ServiceProcess& s, const std::string& password) {
        if (kind == "sign-in")
            return apitest::callFrom("127.0.0.6", s.apiUrl(),
                                     {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", apitest::md5Hex(password)}})
                .ret();
        return on(s, token, {{"s", "wkuser.repwd"}, {"suser", login}, {"pwdold", password}, {"pwdnew", "right-pass"},
                             {"semail", "s@example.com"}})
            .ret();
    };
    // A wrong sign-in answers 401, and a wrong old password on repwd answers 403.
    const int wrong = kind == "sign-in" ? 401 : 403;
    QList<int> answers;
    for (auto* s : {&a_, &a_, &a_, &b_, &b_})
        answers << attempt(*s, "wrong-pass");
    QCOMPARE(answers, (QList<int>{wrong, wrong, wrong, wrong, wrong}));
    // After the five failures, the next try is refused with 429 even with the right password, and
    // on both instances.
    QCOMPARE(attempt(a_, "right-pass"), 429);
    QCOMPARE(attempt(b_, "right-pass"), 429);
    // The owner elsewhere signs in on either instance.
    QCOMPARE(apitest::signIn(b_.apiUrl(), login, "right-pass").ret(), 200);
    QCOMPARE(apitest::signIn(a_.apiUrl(), login, "right-pass").ret(), 200);
}

void InstancesTest::signInsMadeAtOnceOnEveryInstanceGetNoMoreFreeTries()
{
    QVERIFY(!apitest::signUpAndIn(a_.apiUrl(), "burstmulti", "right-pass").empty());
    std::vector<QString> urls;
    for (int i = 0; i < 20; ++i)
        urls.insert(urls.end(), {a_.apiUrl(), b_.apiUrl()});
    const auto replies = apitest::callsAtOnce(
        "127.0.0.9", urls, {{"s", "wkuser.login"}, {"ver", "5"}, {"u", "burstmulti"}, {"p", apitest::md5Hex("guess11")}});
    QMap<int, int> answers;
    for (const auto& r : replies)
        ++answers[r.ret()];
    QCOMPARE(answers, (QMap<int, int>{{401, 5}, {429, 35}}));
}

// Sign-ups (60 an hour) and recoveries (10 an hour) per address: half on each instance.
void InstancesTest::signUpsAndRecoveriesCountOnEveryInstance()
{
    auto signUp = [](const testsupport::ServiceProcess& s) {
        // A refused name is the cheapest attempt; attempts count whatever their answer.
        return apitest::callFrom("127.0.0.7", s.apiUrl(),
                                 {{"s", "wkuser.xreg"}, {"u", "x"}, {"p", "secret1"}, {"e", "x@example.com"}, {"qd", "pc"},
                                  {"token", ""}})
            .ret();
    };
    auto recover = [](const testsupport::ServiceProcess& s) {
        return apitest::callFrom("127.0.0.8", s.apiUrl(),
                                 {{"s", "Wkuser.lost"}, {"u", "nobodymulti"}, {"e", "n@example.com"}, {"token", ""}})
            .ret();
    };
    // Thirty rounds of one sign-up on each instance make the 60 allowed in an hour, so the 61st
    // gets 429 on A and the next also gets 429 on B.
    for (int i = 0; i < 30; ++i) {
        QVERIFY(signUp(a_) != 429);
        QVERIFY(signUp(b_) != 429);
    }
    QCOMPARE(signUp(a_), 429);
    QCOMPARE(signUp(b_), 429);
    // Recovery for an unknown login answers 400; ten of them, five per instance, use up the hourly
    // 10, and the next gets 429 on either instance.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(recover(a_), 400);
        QCOMPARE(recover(b_), 400);
    }
    QCOMPARE(recover(b_), 429);
    QCOMPARE(recover(a_), 429);
}

void InstancesTest::quotaReachedThroughOneRefusesOnAnother()
{
    // c and d form a pair of their own over c's database, apart from a_ and b_.
    testsupport::ServiceProcess c, d;
    QVERIFY2(c.start(), qPrintable(c.errorText()));
    const std::string boss = apitest::signUpAndIn(c.apiUrl(), "quotamulti", "quota-pass");
    QVERIFY(!boss.empty());
    c.stop();
    // The sub-user quota is set to 1 while c is stopped; c then restarts and d joins its database.
    QVERIFY(dbfile::exec(c.databasePath(), "UPDATE setting SET value = '1' WHERE key = 'quota_sub_users'"));
    QVERIFY2(c.start(), qPrintable(c.errorText()));
    d.shareDatabase(c.databasePath());
    QVERIFY2(d.start(), qPrintable(d.errorText()));
    auto addUser = [&](const testsupport::ServiceProcess& s, const std::string& login) {
        return on(s, boss, {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", login}, {"a", "x"}, {"n", ""},
                            {"p", "clerk-pass"}});
    };
    // The first clerk, added through c, fills the quota; d must refuse the second with 403 and the
    // quota message, and the count confirms that only one clerkmulti row exists.
    QCOMPARE(addUser(c, "clerkmulti1").ret(), 200);
    const Reply refused = addUser(d, "clerkmulti2");
    QCOMPARE(refused.ret(), 403);
    QCOMPARE(QString::fromStdString(refused.msg()), QString::fromUtf8("账本已达到容量上限：子用户数量"));
    QCOMPARE(dbfile::column(c.databasePath(), "SELECT count(*) FROM app_user WHERE login LIKE 'clerkmulti%'"),
             std::vector<std::string>{"1"});
}

void InstancesTest::concurrentWritersSurviveKilledInstances()
{
    // Sixteen writers, eight per instance, keep saving for the 12 s in which instances are killed.
    constexpr int kWritersPerInstance = 8;
    constexpr auto kRun = std::chrono::seconds(12);
    testsupport::ServiceProcess* instances[] = {&a_, &b_};
    // urlsM guards hosts and ports, which the main thread rewrites after each restart while the
    // writers read them.
    std::mutex urlsM;
    std::string hosts[2];
    int ports[2] = {};
    auto publish = [&](int i) {
        const QUrl u(instances[i]->apiUrl());
        std::lock_guard lock(urlsM);
        hosts[i] = u.host().toStdString();
        ports[i] = u.port();
    };
    publish(0);
    publish(1);

    std::mutex ackedM;
    std::set<std::string> acked;
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i)
        for (int w = 0; w < kWritersPerInstance; ++w)
            writers.emplace_back([&, i, w] {
                for (int n = 0; !stop; ++n) {
                    // The marker i-w-n is unique per writer and attempt, and because i has one
                    // digit it matches the f2 LIKE '_-%' queries below.
                    const std::string marker = std::to_string(i) + "-" + std::to_string(w) + "-" + std::to_string(n);
                    const QByteArray body = apitest::signedBody(
                        {{"s", "wdantwo.daninsert"}, {"isprint", "no"}, {"fjzb", module_}, {"fname", "w"},
                         {"jdataf", head(marker)}, {"jdatas", linesOf(marker)}, {"id", "0"}, {"token", token_}});
                    std::string host;
                    int port = 0;
                    {
                        // Each attempt copies the current address under the lock, so after a
                        // restart the writer's next save goes to the new address.
                        std::lock_guard lock(urlsM);
                        host = hosts[i];
                        port = ports[i];
                    }
                    // Each attempt uses a new client with a 2 s connect timeout and a 10 s read
                    // timeout, so a writer stuck on a killed instance gives up after these limits.
                    httplib::Client client(host, port);
                    client.set_connection_timeout(2);
                    client.set_read_timeout(10);
                    const auto res = client.Post("/api", body.toStdString(), "application/x-www-form-urlencoded");
                    // With no response, the save may or may not have been stored, so it is left
                    // out of acked; the checks below require only the acked saves to be present.
                    if (!res) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;  // the instance is down: not acknowledged
                    }
                    // Parsing without exceptions marks bad JSON as discarded, so such a reply
                    // counts as refused and does not end the thread.
                    const Json reply = Json::parse(res->body, nullptr, false);
                    if (!reply.is_discarded() && reply.value("ret", 0) == 200) {
                        std::lock_guard lock(ackedM);
                        acked.insert(marker);
                    } else {
                        ++refused;
                    }
                }
            });

    const auto until = std::chrono::steady_clock::now() + kRun;
    int kills = 0;
    // Every 1.5 s the victim alternates between A and B; the time is checked before the sleep, so
    // the last kill can come up to 1.5 s after the 12 s.
    for (int victim = 0; std::chrono::steady_clock::now() < until; victim ^= 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(static_cast<pid_t>(instances[victim]->processId()), SIGKILL);
        ++kills;
        // SIGKILL lets the instance finish nothing; stop() afterwards lets the same object start
        // again, and publish then gives the writers its new address.
        instances[victim]->stop();
        QVERIFY2(instances[victim]->start(), qPrintable(instances[victim]->errorText()));
        publish(victim);
    }
    stop = true;
    for (auto& t : writers)
        t.join();

    const QString db = a_.databasePath();
    const auto markers = dbfile::column(db, "SELECT f2 FROM document WHERE f2 LIKE '_-%'");
    const std::set<std::string> stored(markers.begin(), markers.end());
    qInfo("%zu saves acknowledged, %zu documents stored, %d refused, %d kills", acked.size(), stored.size(),
          refused.load(), kills);
    QVERIFY(acked.size() > 100);
    // The f2 list and its set have equal sizes only when no marker was stored twice.
    QCOMPARE(stored.size(), markers.size());  // no save stored twice
    for (const auto& m : acked)
        QVERIFY2(stored.count(m), m.c_str());
    // Every stored document whole, acknowledged or not: its three lines, each its own.
    QCOMPARE(dbfile::column(db, "SELECT count(*) FROM document d WHERE f2 LIKE '_-%' AND 3 <> (SELECT count(*)"
                                " FROM doc_line l WHERE l.document_id = d.id AND l.txt1 LIKE d.f2 || '/_')"),
             std::vector<std::string>{"0"});
    // fno must be unique across every document in the database, not only among the writers'
    // documents.
    QCOMPARE(dbfile::column(db, "SELECT count(*) - count(DISTINCT fno) FROM document"), std::vector<std::string>{"0"});
}

QTEST_GUILESS_MAIN(InstancesTest)
#include "test_service_instances.moc"
