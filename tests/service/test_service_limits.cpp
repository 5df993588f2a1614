// What an account may keep and what happens when the disk is full, through the real service:
// each quota answers with what is full, a write without room is refused whole, and reads and
// sign-in go on.
#include "apiclient.h"
#include "dbfile.h"
#include "modulekit.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/prctl.h>
#include <thread>
#include <sys/resource.h>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// `count` one-part rows for an import into `module`, each with `pad` characters in f2.
Json rows(const std::string& module, int count, int pad = 10)
{
    Json a = Json::array();
    for (int i = 0; i < count; ++i)
        a.push_back({{"f1", "2024-05-01"}, {"f2", std::string(static_cast<size_t>(pad), 'a' + i % 26)},
                     {"f3", std::to_string(i)}, {"fjzb", module}});
    return a;
}

Reply import(const QString& api, const std::string& token, const Json& jdata)
{
    return modulekit::as(api, token, {{"s", "wdanone.danexcel"}, {"page", "50"}, {"jdata", jdata.dump()}});
}

int64_t documentCount(const QString& db)
{
    const auto v = dbfile::column(db, "SELECT count(*) FROM document");
    return v.empty() ? -1 : std::stoll(v.front());
}

// The service on `db` with writes limited to files of `maxFileBytes` (0: no limit), its
// address, or "" when it did not start.
QString startLimited(QProcess& p, const QString& db, qint64 maxFileBytes)
{
    p.setChildProcessModifier([maxFileBytes] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (maxFileBytes > 0) {
            const rlimit lim{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
    });
    p.start(testsupport::binDir() + "/velmora-service",
            {"--port", "0", "--db", db, "--strict-names",
             "--tz-offset-minutes", QString::number(QDateTime::currentDateTime().offsetFromUtc() / 60)});
    static const QRegularExpression re(QStringLiteral("listening on (\\S+)"));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return m.captured(1);
        if (p.state() != QProcess::Running)
            break;
    }
    return {};
}

bool stopService(QProcess& p)
{
    p.terminate();
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// `bash tools/pgcluster.sh ARGS` with `env` added; true when it ended well.
bool pgcluster(const QStringList& args, const QStringList& env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("bash", QStringList{testsupport::sourcePath("tools/pgcluster.sh")} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class LimitsTest : public QObject {
    Q_OBJECT
private slots:
    void quotaReachedNamesWhatIsFull();
    void importsAtOnceNeverPassTheQuota_data();
    void importsAtOnceNeverPassTheQuota();
    void numbersNeverRunOut();
    void storedBytesFollowEveryWrite();
    void fullDiskGivesTheStorageMessageAndLosesNothing();
    void oneAccountsCostlyWorkLeavesOthersTheirPace();
};

void LimitsTest::quotaReachedNamesWhatIsFull()
{
    testsupport::ServiceProcess svc;
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    QVERIFY(!apitest::signUpAndIn(svc.apiUrl(), "quota001", "secret1").empty());
    svc.stop();
    QVERIFY(dbfile::exec(svc.databasePath(), "UPDATE setting SET value = CASE key WHEN 'quota_documents' THEN '3'"
                                             " WHEN 'quota_modules' THEN '1' WHEN 'quota_sub_users' THEN '1' END"
                                             " WHERE key IN ('quota_documents', 'quota_modules', 'quota_sub_users')"));
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    const QString api = svc.apiUrl();
    const std::string token = apitest::signIn(api, "quota001", "secret1").data().value("token", std::string());
    QVERIFY(!token.empty());
    const QString full = u8("账本已达到容量上限：");

    const std::string seed = modulekit::seededTemplate(api, token, "one");
    const std::string module = modulekit::take(api, token, seed, "first");
    QVERIFY(!module.empty());
    const Reply second = modulekit::as(api, token, {{"s", "Wmoban.insertmob"}, {"rtitle", "second"}, {"rclass", ""},
                                                    {"radmin", ""}, {"rusers", ""}, {"rold", seed}});
    QCOMPARE(second.ret(), 403);
    QCOMPARE(QString::fromStdString(second.msg()), full + u8("模块数量"));

    auto addUser = [&](const std::string& login) {
        return modulekit::as(api, token, {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", login}, {"a", "x"}, {"n", ""},
                                          {"p", "clerk-pass"}});
    };
    QCOMPARE(addUser("clerk001").ret(), 200);
    const Reply clerk = addUser("clerk002");
    QCOMPARE(clerk.ret(), 403);
    QCOMPARE(QString::fromStdString(clerk.msg()), full + u8("子用户数量"));

    // Two of three documents, then an import of two that would pass the quota: refused whole.
    QCOMPARE(import(api, token, rows(module, 2)).ret(), 200);
    const Reply over = import(api, token, rows(module, 2));
    QCOMPARE(over.ret(), 403);
    QCOMPARE(QString::fromStdString(over.msg()), full + u8("单据数量"));
    QCOMPARE(documentCount(svc.databasePath()), 2);
    QCOMPARE(import(api, token, rows(module, 1)).ret(), 200);

    // Stored bytes: room for a little more than the account keeps now.
    svc.stop();
    const auto used = dbfile::column(svc.databasePath(), "SELECT bytes FROM account_usage u JOIN app_user a"
                                                         " ON a.account_id = u.account_id WHERE a.login = 'quota001'");
    QVERIFY(!used.empty() && std::stoll(used.front()) > 0);
    QVERIFY(dbfile::exec(svc.databasePath(), "UPDATE setting SET value = CASE key WHEN 'quota_documents' THEN '100'"
                                             " ELSE '" + std::to_string(std::stoll(used.front()) + 2000) + "' END"
                                             " WHERE key IN ('quota_documents', 'quota_bytes')"));
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    QCOMPARE(import(svc.apiUrl(), token, rows(module, 2, 100)).ret(), 200);
    const Reply bytes = import(svc.apiUrl(), token, rows(module, 10, 240));
    QCOMPARE(bytes.ret(), 403);
    QCOMPARE(QString::fromStdString(bytes.msg()), full + u8("存储空间"));
    QCOMPARE(documentCount(svc.databasePath()), 5);
}

// Imports sent at once each check the quota in the transaction that writes them: together they
// store at most the quota, and fill it whenever the imports' sizes allow.
void LimitsTest::importsAtOnceNeverPassTheQuota_data()
{
    QTest::addColumn<int>("rowsEach");
    QTest::addColumn<int>("stored");
    QTest::addRow("two of twenty fill it") << 50 << 100;
    QTest::addRow("fourteen of twenty, two short") << 7 << 98;
}

void LimitsTest::importsAtOnceNeverPassTheQuota()
{
    QFETCH(int, rowsEach);
    QFETCH(int, stored);
    testsupport::ServiceProcess svc;
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    const std::string token = apitest::signUpAndIn(svc.apiUrl(), "racer001", "secret1");
    QVERIFY(!token.empty());
    const std::string module =
        modulekit::take(svc.apiUrl(), token, modulekit::seededTemplate(svc.apiUrl(), token, "one"), "race");
    QVERIFY(!module.empty());
    svc.stop();
    QVERIFY(dbfile::exec(svc.databasePath(), "UPDATE setting SET value = '100' WHERE key = 'quota_documents'"));
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));

    const std::vector<QString> twenty(20, svc.apiUrl());
    const auto replies = apitest::callsAtOnce(
        "127.0.0.1", twenty,
        {{"s", "wdanone.danexcel"}, {"page", "50"}, {"jdata", rows(module, rowsEach).dump()}, {"token", token}});
    int accepted = 0;
    for (const Reply& r : replies) {
        QVERIFY2(r.ret() == 200 || r.ret() == 403, r.raw.constData());
        accepted += r.ret() == 200;
    }
    QCOMPARE(accepted * rowsEach, stored);
    QCOMPARE(documentCount(svc.databasePath()), stored);
}

// An account that has used every four-digit number of some seconds (as one that saves thousands
// of documents a second does) still gets numbers in those seconds, for imports sent at once from
// several clients, and another account's numbers are its own.
void LimitsTest::numbersNeverRunOut()
{
    testsupport::ServiceProcess svc;
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    const QString api = svc.apiUrl();
    const QString db = svc.databasePath();
    const bool postgres = db.contains(QLatin1String("dbname="));
    const std::string busy = apitest::signUpAndIn(api, "busy0001", "secret1");
    const std::string other = apitest::signUpAndIn(api, "other001", "secret1");
    QVERIFY(!busy.empty() && !other.empty());
    const std::string busyModule = modulekit::take(api, busy, modulekit::seededTemplate(api, busy, "one"), "busy");
    const std::string otherModule = modulekit::take(api, other, modulekit::seededTemplate(api, other, "one"), "other");
    QVERIFY(!busyModule.empty() && !otherModule.empty());
    const auto owner = dbfile::column(db, "SELECT account_id || ',' || id FROM module WHERE mjzb = '" + busyModule + "'");
    QVERIFY(!owner.empty());

    // Every number of three seconds a little ahead (the service writes its local time), taken.
    // PostgreSQL's row triggers are left out of the fill, which they would slow past its window;
    // the account's count of documents is raised once instead.
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    std::string stamps;
    for (int s = 0; s < 3; ++s)
        stamps += std::string(s ? ", " : "") + "('" + first.addSecs(s).toString("yyyyMMddHHmmss").toStdString() + "')";
    const std::string digits = postgres ? "lpad(n.i::text, 4, '0')" : "printf('%04d', n.i)";
    const std::string account = owner.front().substr(0, owner.front().find(','));
    QVERIFY(dbfile::exec(db, std::string(postgres ? "SET session_replication_role = replica; " : "")
                             + "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999),"
                               " s(stamp) AS (VALUES " + stamps + ")"
                               " INSERT INTO document(fno, account_id, module_id, f1) SELECT s.stamp || " + digits + ", "
                             + owner.front() + ", '2024-05-01' FROM s, n"
                             + (postgres ? "; UPDATE account_usage SET documents = documents + 30000 WHERE account_id = "
                                               + account
                                         : "")));
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() >= first, 20000);
    QVERIFY2(QDateTime::currentDateTime() < first.addSecs(2), "the numbers took longer to fill than their window");

    const std::vector<QString> eight(8, api);
    const auto replies = apitest::callsAtOnce(
        "127.0.0.1", eight,
        {{"s", "wdanone.danexcel"}, {"page", "50"}, {"jdata", rows(busyModule, 50).dump()}, {"token", busy}});
    for (const Reply& r : replies)
        QVERIFY2(r.ret() == 200, r.raw.constData());
    QCOMPARE(import(api, other, rows(otherModule, 5)).ret(), 200);
    QCOMPARE(documentCount(db), 30000 + 8 * 50 + 5);
}

// What account_usage holds for `login` less the bytes its documents, their lines and its modules
// hold now, counted afresh.
int64_t usageDrift(const QString& db, const std::string& login)
{
    const bool postgres = db.contains(QLatin1String("dbname="));
    auto bytes = [&](const std::string& row, const std::vector<std::string>& columns) {
        std::string e = "(0";
        for (const auto& c : columns)
            e += postgres ? " + octet_length(" + row + "." + c + ")" : " + length(CAST(" + row + "." + c + " AS BLOB))";
        return e + ")";
    };
    std::vector<std::string> head{"fno", "fuser", "fname"}, line;
    for (int i = 1; i <= 28; ++i)
        head.push_back("f" + std::to_string(i));
    for (int i = 1; i <= 21; ++i)
        line.push_back("txt" + std::to_string(i));
    const std::vector<std::string> module{"mtitle", "mclass", "mbtn",    "musers",     "madmin",
                                          "mjson",  "mprint", "mselect", "pub_mother", "pub_url"};
    const std::string account = "(SELECT account_id FROM app_user WHERE login = '" + login + "')";
    const auto v = dbfile::column(
        db, "SELECT (SELECT bytes FROM account_usage WHERE account_id = " + account + ")"
            " - coalesce((SELECT sum" + bytes("d", head) + " FROM document d WHERE d.account_id = " + account + "), 0)"
            " - coalesce((SELECT sum" + bytes("l", line) + " FROM doc_line l JOIN document d ON d.id = l.document_id"
            " WHERE d.account_id = " + account + "), 0)"
            " - coalesce((SELECT sum" + bytes("m", module) + " FROM module m WHERE m.account_id = " + account + "), 0)");
    return v.empty() || v.front().empty() ? -1 : std::stoll(v.front());
}

// The stored bytes a quota counts are kept by the database itself: after every kind of write
// they equal a count made afresh.
void LimitsTest::storedBytesFollowEveryWrite()
{
    testsupport::ServiceProcess svc;
    QVERIFY2(svc.start(), qPrintable(svc.errorText()));
    const QString api = svc.apiUrl();
    const std::string token = apitest::signUpAndIn(api, "bytes001", "secret1");
    QVERIFY(!token.empty());
    const std::string seed = modulekit::seededTemplate(api, token, "two");
    const std::string module = modulekit::take(api, token, seed, "kept");
    const std::string other = modulekit::take(api, token, seed, "dropped");
    QVERIFY(!module.empty() && !other.empty());
    auto head = [](const std::string& f2) {
        Json j = Json::object();
        for (int n = 1; n <= 21; ++n)
            j["f" + std::to_string(n)] = n == 1 ? "2024-03-15" : "";
        j["f2"] = f2;
        return j.dump();
    };
    auto lines = [](int count, const std::string& text) {
        Json a = Json::array();
        for (int i = 0; i < count; ++i)
            a.push_back(Json{{"txt1", text + std::to_string(i)}, {"txt2", "汉字" + text}});
        return a.dump();
    };
    auto save = [&](const std::string& in, const char* method, const std::string& id, const std::string& f2,
                    const std::string& jdatas) {
        return modulekit::as(api, token, {{"s", method}, {"isprint", "no"}, {"fjzb", in}, {"fname", "someone"},
                                          {"jdataf", head(f2)}, {"jdatas", jdatas}, {"id", id}})
            .ret();
    };
    auto lastFno = [&] { return dbfile::column(svc.databasePath(), "SELECT fno FROM document ORDER BY id DESC LIMIT 1").at(0); };
    QCOMPARE(usageDrift(svc.databasePath(), "bytes001"), 0);
    QCOMPARE(save(module, "wdantwo.daninsert", "0", "first", lines(3, "abc")), 200);
    const std::string first = lastFno();
    QCOMPARE(save(module, "wdantwo.daninsert", "0", "second", lines(2, "de")), 200);
    const std::string second = lastFno();
    QCOMPARE(save(other, "wdantwo.daninsert", "0", "elsewhere", lines(4, "fgh")), 200);
    QCOMPARE(usageDrift(svc.databasePath(), "bytes001"), 0);
    QCOMPARE(save(module, "wdantwo.danupdate", first, "first, longer now", lines(5, "ijklmn")), 200);
    QCOMPARE(usageDrift(svc.databasePath(), "bytes001"), 0);
    QCOMPARE(modulekit::as(api, token, {{"s", "Wdantwo.dandelete"}, {"fjzb", module}, {"id", second}}).ret(), 200);
    QCOMPARE(usageDrift(svc.databasePath(), "bytes001"), 0);
    QCOMPARE(modulekit::as(api, token, {{"s", "Wmoban.deletemob"}, {"id", other}, {"pwd", "secret1"}}).ret(), 200);
    QCOMPARE(usageDrift(svc.databasePath(), "bytes001"), 0);
    QCOMPARE(dbfile::column(svc.databasePath(), "SELECT count(*) FROM document"), std::vector<std::string>{"1"});
}

// The disk fills as it would on a server. SQLite: the service may write files only up to a
// little past the database's size. PostgreSQL: a cluster of its own whose server may write no
// file past 2 MiB and half a page, so that the table of documents soon cannot grow: the server
// answers SQLSTATE 53100 in the middle of a write and goes on serving.
void LimitsTest::fullDiskGivesTheStorageMessageAndLosesNothing()
{
    const bool postgres = !testsupport::testClusterConninfo().isEmpty();
    QTemporaryDir dir;
    QString db = dir.filePath("full.db");
    const QString cluster = dir.filePath("pg");
    const auto dropLater = qScopeGuard([&] {
        if (postgres)
            pgcluster({"stop", cluster});
    });
    const QString limit = "PG_FILE_LIMIT_KB=2052";
    if (postgres) {
        // The cluster's owner (a user of its own when the tests run as root) must reach its folder.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther);
        QVERIFY(pgcluster({"start", cluster}, {limit}));
        QFile conninfo(cluster + "/conninfo");
        QVERIFY(conninfo.open(QIODevice::ReadOnly));
        db = QString::fromUtf8(conninfo.readAll()).trimmed();
    }
    QProcess first;
    QString api = startLimited(first, db, 0);
    QVERIFY(!api.isEmpty());
    const std::string token = apitest::signUpAndIn(api, "fullup01", "secret1");
    QVERIFY(!token.empty());
    const std::string module = modulekit::take(api, token, modulekit::seededTemplate(api, token, "one"), "full");
    QVERIFY(!module.empty());
    QVERIFY(stopService(first));

    QProcess limited;
    api = startLimited(limited, db, postgres ? 0 : QFileInfo(db).size() + 128 * 1024);
    QVERIFY(!api.isEmpty());
    int64_t acknowledged = 0;
    Reply refused;
    for (int i = 0; i < 400; ++i) {
        const Reply r = import(api, token, rows(module, 50, 200));
        if (r.ret() != 200) {
            refused = r;
            break;
        }
        acknowledged += 50;
    }
    QCOMPARE(refused.ret(), 507);
    QCOMPARE(QString::fromStdString(refused.msg()), u8("服务器存储空间已满，数据没有保存，请联系服务提供方"));
    QVERIFY(acknowledged > 0);
    // Reads go on; a sign-in answers storage full or hands out a token that works, never one
    // that was not kept.
    QCOMPARE(modulekit::as(api, token, {{"s", "Wmoban.getlist"}}).ret(), 200);
    const Reply signIn = apitest::signIn(api, "fullup01", "secret1");
    if (signIn.ret() == 200) {
        const std::string fresh = signIn.data().value("token", std::string());
        QCOMPARE(modulekit::as(api, fresh, {{"s", "Wmoban.getlist"}}).ret(), 200);
    } else {
        QCOMPARE(signIn.ret(), 507);
        QCOMPARE(QString::fromStdString(signIn.msg()), u8("服务器存储空间已满，数据没有保存，请联系服务提供方"));
    }
    QVERIFY(stopService(limited));

    // Every acknowledged document is there and nothing of the refused one; with room again,
    // writes go on.
    QCOMPARE(documentCount(db), acknowledged);
    if (postgres)
        QVERIFY(pgcluster({"restart", cluster}));
    QProcess roomy;
    api = startLimited(roomy, db, 0);
    QVERIFY(!api.isEmpty());
    QCOMPARE(import(api, token, rows(module, 50, 200)).ret(), 200);
    QVERIFY(stopService(roomy));
    QCOMPARE(documentCount(db), acknowledged + 50);
}

// One account asking for statistics over a large module on many connections at once: another
// user's sign-in and module list keep their pace.
void LimitsTest::oneAccountsCostlyWorkLeavesOthersTheirPace()
{
    testsupport::ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorText()));
    const QString api = service.apiUrl();
    const std::string heavy = apitest::signUpAndIn(api, "heavy001", "secret1");
    QVERIFY(!heavy.empty());
    const std::string module =
        modulekit::take(api, heavy, modulekit::seededTemplate(api, heavy, "one"), u8("报销").toStdString());
    QVERIFY(!module.empty());
    const QString db = service.databasePath();
    const std::string moduleId = dbfile::column(db, "SELECT id FROM module WHERE mjzb = '" + module + "'").at(0);
    const std::string accountId = dbfile::column(db, "SELECT account_id FROM module WHERE mjzb = '" + module + "'").at(0);
    // 100,000 documents written straight into the database (the fastest way to a large module).
    constexpr int kDocuments = 100000;
    const std::string values = "'B' || i, " + accountId + ", " + moduleId
        + ", 'heavy001', 'heavy', '2024-01-' || (10 + i % 20), 'staff' || (i % 97), CAST(i % 1000 AS TEXT)";
    const bool postgres = db.contains("dbname=");
    QVERIFY(dbfile::exec(db, postgres ? "SET session_replication_role = replica;"
                                        " INSERT INTO document(fno, account_id, module_id, fuser, fname, f1, f2, f3)"
                                        " SELECT " + values + " FROM generate_series(1, " + std::to_string(kDocuments) + ") i"
                                      : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                            + std::to_string(kDocuments)
                                            + ") INSERT INTO document(fno, account_id, module_id, fuser, fname, f1, f2, f3)"
                                              " SELECT " + values + " FROM n"));
    QCOMPARE(documentCount(db), int64_t(kDocuments));
    QCOMPARE(apitest::call(api, {{"s", "wkuser.xreg"}, {"u", "light001"}, {"p", "secret1"}, {"e", "l@example.com"},
                                 {"qd", "pc"}, {"token", ""}})
                 .ret(),
             200);

    const Params chart{{"s", "wdanone.getchart"}, {"token", heavy}, {"fjzb", module},
                       {"xgroup", u8(R"({"title":"t","group":{"f2":"员工"},"sum":{"f3":"金额"}})").toStdString()},
                       {"sdate", "2024-01-01"}, {"edate", "2024-12-31"}, {"xlike", ""}, {"xkey1", ""}, {"xkey2", ""}};
    const Reply first = apitest::callFrom("127.0.0.1", api, chart);
    QVERIFY2(first.ret() == 200, first.raw.left(300).constData());
    const QByteArray chartBody = apitest::signedBody(chart);
    const auto port = static_cast<uint16_t>(QUrl(api).port());
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, busy{0}, failed{0};
    std::vector<std::thread> heavyClients;
    for (int c = 0; c < 16; ++c)
        heavyClients.emplace_back([&] {
            // Plain blocking sockets: these threads run no Qt event loop.
            const QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                       "application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(chartBody.size()) + "\r\n\r\n" + chartBody;
            while (!stop) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                QByteArray reply;
                if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0
                    && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL)
                           == request.size()) {
                    char buf[16384];
                    ssize_t n;
                    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                        reply.append(buf, static_cast<int>(n));
                }
                if (fd >= 0)
                    ::close(fd);
                if (reply.contains("{\"ret\":200,"))
                    ++answered;
                else if (reply.contains("{\"ret\":503,"))
                    ++busy;
                else if (failed++ == 0)
                    qWarning("statistics failed: %s", reply.left(300).constData());
            }
        });
    auto stopHeavy = [&] {
        stop = true;
        for (auto& t : heavyClients)
            if (t.joinable())
                t.join();
    };
    auto stopOnReturn = qScopeGuard(stopHeavy);
    QTRY_VERIFY2_WITH_TIMEOUT(answered >= 4,
                              qPrintable(QString("statistics answered %1, busy %2, failed %3")
                                             .arg(answered.load())
                                             .arg(busy.load())
                                             .arg(failed.load())),
                              60000);
    // Sign-in and the list of modules, as the program does on start, from another address.
    QList<qint64> took;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const Reply in = apitest::callFrom("127.0.0.2", api, {{"s", "wkuser.login"}, {"ver", "5"}, {"u", "light001"},
                                                               {"p", apitest::md5Hex("secret1")}});
        QCOMPARE(in.ret(), 200);
        const Reply list = apitest::callFrom("127.0.0.2", api,
                                             {{"s", "Wmoban.getlist"}, {"token", in.data()["token"].get<std::string>()}});
        QCOMPARE(list.ret(), 200);
        took << timer.elapsed();
    }
    stopHeavy();
    qInfo("sign-in + list under 16 statistics at once: %s ms; statistics answered %d, busy %d",
          qPrintable(QStringList([&] {
              QStringList l;
              for (qint64 t : took)
                  l << QString::number(t);
              return l;
          }()).join(' ')),
          answered.load(), busy.load());
    QCOMPARE(failed.load(), 0);
    // The median of the rounds: a machine busy with other work slows a single round now and then.
    std::sort(took.begin(), took.end());
    QVERIFY2(took[took.size() / 2] < 1000, qPrintable(QString("sign-in + list took %1 ms").arg(took[took.size() / 2])));
}

QTEST_GUILESS_MAIN(LimitsTest)
#include "test_service_limits.moc"
