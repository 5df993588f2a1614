// Sign-up and sign-in through the real service: the session keys, the refusals, the delays after
// repeated failures, and what the database file gives away (nothing).
#include "apiclient.h"
#include "dbfile.h"
#include "serviceprocess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using apitest::Reply;

namespace {

// Sign-up sends the password plain with an empty token, unlike sign-in, which sends the password's
// digest.
Reply signUp(const QString& api, const std::string& u, const std::string& p, const std::string& e = "boss@example.com")
{
    return apitest::call(api, {{"s", "wkuser.xreg"}, {"u", u}, {"p", p}, {"e", e}, {"qd", "pc"}, {"token", ""}});
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// nginx in front of one service on loopback, set up as the README's operator section shows.
class NginxFront {
public:
    // Stops nginx only if it is still running: a terminate, a kill if it has not exited after 5
    // seconds, then a wait until the process is gone.
    ~NginxFront()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(5000))
                proc_.kill();
            proc_.waitForFinished(5000);
        }
    }

    // The front's API address, or "" when nginx did not start.
    QString start(const QString& serviceBaseUrl)
    {
        // Listening on port 0 lets the system pick a free loopback port, which is then closed
        // again so that nginx can bind it.
        QTcpServer probe;
        if (!dir_.isValid() || !probe.listen(QHostAddress::LocalHost))
            return {};
        const quint16 port = probe.serverPort();
        probe.close();
        const QString d = dir_.path();
        QDir().mkpath(d + "/logs");
        QFile conf(d + "/nginx.conf");
        if (!conf.open(QIODevice::WriteOnly))
            return {};
        // The service's host:port, used as the upstream's only server.
        const QString upstream = QUrl(serviceBaseUrl).authority();
        // daemon off keeps nginx in the foreground as this QProcess's child, and every pid, log
        // and temp path points into the temporary directory. The upstream keeps up to 64 idle
        // connections, and X-Forwarded-For carries the client's address on to the service.
        conf.write(QStringLiteral(
                       "daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/logs/error.log;\n"
                       "events { worker_connections 256; }\n"
                       "http {\n  access_log off;\n  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                       "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
                       "  upstream velmora {\n    server %2;\n    keepalive 64;\n  }\n"
                       "  server {\n    listen 127.0.0.1:%3;\n    client_max_body_size 9m;\n    location / {\n"
                       "      proxy_pass http://velmora;\n      proxy_http_version 1.1;\n"
                       "      proxy_set_header Connection \"\";\n"
                       "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                       "      proxy_next_upstream error timeout;\n    }\n  }\n}\n")
                       .arg(d, upstream)
                       .arg(port)
                       .toUtf8());
        conf.close();
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -e sets the early error log and -p the prefix, so nginx writes only inside the temporary
        // directory.
        proc_.start("nginx", {"-e", d + "/logs/error.log", "-p", d, "-c", d + "/nginx.conf"});
        if (!proc_.waitForStarted(5000))
            return {};
        // Tries the port every 50 ms for up to 10 seconds; if the process exits, the wait stops
        // early, and either way "" is returned.
        QDeadlineTimer until(10000);
        while (!until.hasExpired() && proc_.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(200))
                return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
            QTest::qWait(50);
        }
        return {};
    }

private:
    QTemporaryDir dir_;
    QProcess proc_;
};

} // namespace

// Sign-up and sign-in cases against one service started for the whole class. Slots that need other
// start options or fresh rate counts start a ServiceProcess of their own. Each slot uses its own
// logins, since accounts and failure counts persist across slots in the shared service.
class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signUpThenSignInReturnsTheSessionKeysInOrder();
    void signInTrimsAndLowerCasesTheName();
    void signUpRefusesBadInput_data();
    void signUpRefusesBadInput();
    void aTakenLoginIsRefusedWhateverItsCase();
    void signInRefusesWrongPasswordsAndUnknownNamesAlike_data();
    void signInRefusesWrongPasswordsAndUnknownNamesAlike();
    void signInFailuresSlowOnlyTheirLoginAtTheirAddress_data();
    void signInFailuresSlowOnlyTheirLoginAtTheirAddress();
    void oneAddressTryingManyLoginsIsSlowedAlone();
    void signInsMadeAtOnceGetNoMoreFreeTries();
    void databaseHoldsNoPasswordDigestOrToken();
    void commandLineSettingsReachTheReplyAndTheTable();
    void templateRightGoesOnlyToTheAdministratorNamedAtStart();
    void signUpsFromOneAddressAreLimited();
    void behindTheFrontOneClientsFailuresLimitOnlyThatClient();
    void tokenMethodsRefuseMissingForeignIdleAndOutlivedTokens_data();
    void tokenMethodsRefuseMissingForeignIdleAndOutlivedTokens();

private:
    testsupport::ServiceProcess svc_;
};

void AccountsTest::initTestCase() { QVERIFY2(svc_.start(), qPrintable(svc_.errorText())); }

void AccountsTest::signUpThenSignInReturnsTheSessionKeysInOrder()
{
    const Reply up = signUp(svc_.apiUrl(), "owner01", "secret1", "Boss@Example.com");
    QCOMPARE(up.ret(), 200);
    QCOMPARE(up.code(), 200);

    const Reply in = apitest::signIn(svc_.apiUrl(), "owner01", "secret1");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(in.code(), 200);
    QStringList keys;
    // Keys are read in reply order, which ordered_json keeps, so the comparison checks the
    // service's key order as well as the set of keys.
    for (auto it = in.data().begin(); it != in.data().end(); ++it)
        keys << text(it.key());
    QCOMPARE(keys, QStringList({"code", "msg", "sname", "suser", "token", "svermsg", "xdate", "email", "sauth"}));
    for (const char* k : {"sname", "suser", "token", "svermsg", "xdate", "email", "sauth"})
        QVERIFY2(in.data()[k].is_string(), k);
    const auto& d = in.data();
    QCOMPARE(text(d["sname"]), QString("owner01"));
    QCOMPARE(text(d["suser"]), QString("owner01"));
    // A token is 64 lower-case hex digits.
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(text(d["token"])).hasMatch());
    QCOMPARE(text(d["svermsg"]), QString("0"));
    // The service runs in this machine's zone (ServiceProcess), so its date is today's here.
    QCOMPARE(text(d["xdate"]), QDate::currentDate().toString("yyyy-MM-dd"));
    // The email comes back as it was signed up, with its mixed case kept.
    QCOMPARE(text(d["email"]), QString("Boss@Example.com"));
    // No --template-admin was given, so 88 is absent; commandLineSettingsReachTheReplyAndTheTable
    // shows it being added.
    QCOMPARE(text(d["sauth"]), QString("99,0,1,2,3,4"));

    // Each sign-in is a session of its own.
    const Reply again = apitest::signIn(svc_.apiUrl(), "owner01", "secret1");
    QVERIFY(again.data()["token"] != d["token"]);
}

void AccountsTest::signInTrimsAndLowerCasesTheName()
{
    // The login is stored lower-cased, so sign-in accepts blanks around it and any case, and suser
    // shows the stored form.
    QCOMPARE(signUp(svc_.apiUrl(), "MixedCase9", "secret1").ret(), 200);
    const Reply in = apitest::signIn(svc_.apiUrl(), "  mixedcase9 ", "secret1");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(text(in.data()["suser"]), QString("mixedcase9"));
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "MIXEDCASE9", "secret1").ret(), 200);
}

void AccountsTest::signUpRefusesBadInput_data()
{
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("p");
    QTest::addColumn<QString>("e");
    QTest::addColumn<QString>("param");
    const QString ok = "person@example.com";
    // Together the rows mark the limits. Logins need 6 to 20 characters, with no blank,
    // underscore, Chinese or quote. Passwords need 6 to 20 characters. An address needs one @ with
    // text before it, a dot after it that is neither right after the @ nor last, and at most 60
    // characters (49 + 12 = 61 fails). param is the name the refusal message ends with.
    QTest::addRow("21-character login") << QString(21, 'a') << "secret1" << ok << "u";
    QTest::addRow("5-character login") << "abcde" << "secret1" << ok << "u";
    QTest::addRow("login with a blank") << "abc def" << "secret1" << ok << "u";
    QTest::addRow("login with a leading blank") << " abcdef" << "secret1" << ok << "u";
    QTest::addRow("login with underscore") << "abc_def" << "secret1" << ok << "u";
    QTest::addRow("Chinese login") << QString::fromUtf8("用户abcdef") << "secret1" << ok << "u";
    QTest::addRow("SQL in the login") << "a' OR '1'='1" << "secret1" << ok << "u";
    QTest::addRow("5-character password") << "abcdef1" << "12345" << ok << "p";
    QTest::addRow("21-character password") << "abcdef2" << QString(21, 'p') << ok << "p";
    QTest::addRow("address without @") << "abcdef3" << "secret1" << "person.example.com" << "e";
    QTest::addRow("address with two @") << "abcdef4" << "secret1" << "a@b@example.com" << "e";
    QTest::addRow("dot right after @") << "abcdef5" << "secret1" << "a@.example.com" << "e";
    QTest::addRow("trailing dot") << "abcdef6" << "secret1" << "a@example." << "e";
    QTest::addRow("@ first") << "abcdef7" << "secret1" << "@example.com" << "e";
    QTest::addRow("no dot after @") << "abcdef8" << "secret1" << "a.b@example" << "e";
    QTest::addRow("61-character address") << "abcdef9" << "secret1" << QString(49, 'a') + "@example.com" << "e";
}

void AccountsTest::signUpRefusesBadInput()
{
    QFETCH(QString, u);
    QFETCH(QString, p);
    QFETCH(QString, e);
    QFETCH(QString, param);
    // A refused sign-up must create nothing, so signing in afterwards with the lower-cased login
    // gets 401.
    const Reply r = signUp(svc_.apiUrl(), u.toStdString(), p.toStdString(), e.toStdString());
    QCOMPARE(r.ret(), 400);
    QCOMPARE(text(r.msg()), QString::fromUtf8("参数错误：") + param);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), u.toLower().toStdString(), p.toStdString()).ret(), 401);
}

void AccountsTest::aTakenLoginIsRefusedWhateverItsCase()
{
    QCOMPARE(signUp(svc_.apiUrl(), "taken01", "secret1").ret(), 200);
    // A second sign-up with the same login in either case gets 409, and only the first account's
    // password works afterwards.
    for (const char* again : {"taken01", "TAKEN01"}) {
        const Reply r = signUp(svc_.apiUrl(), again, "other12");
        QCOMPARE(r.ret(), 409);
        QCOMPARE(text(r.msg()), QString::fromUtf8("该用户名已被使用，请换一个"));
    }
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "taken01", "secret1").ret(), 200);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "taken01", "other12").ret(), 401);
}

void AccountsTest::signInRefusesWrongPasswordsAndUnknownNamesAlike_data()
{
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("p");  // sent as given, not hashed
    // right is the digest of the real password, so rows that use it fail only on the login.
    const QString right = QString::fromStdString(apitest::md5Hex("secret1"));
    QTest::addRow("wrong password") << "known01" << QString::fromStdString(apitest::md5Hex("secret2"));
    QTest::addRow("plain password instead of its digest") << "known01" << "secret1";
    QTest::addRow("empty password") << "known01" << "";
    QTest::addRow("unknown login") << "unknown1" << right;
    QTest::addRow("21-character login") << QString(21, 'k') << right;
    QTest::addRow("known login plus a character") << "known01x" << right;
    QTest::addRow("SQL in the login") << "known01' --" << right;
}

void AccountsTest::signInRefusesWrongPasswordsAndUnknownNamesAlike()
{
    QFETCH(QString, u);
    QFETCH(QString, p);
    // All rows share one account, created on the first row only, when signing in does not work
    // yet.
    if (apitest::signIn(svc_.apiUrl(), "known01", "secret1").ret() != 200)
        QCOMPARE(signUp(svc_.apiUrl(), "known01", "secret1").ret(), 200);
    // Sent by hand so that p goes out exactly as the row gives it, without md5Hex.
    const Reply r = apitest::call(svc_.apiUrl(), {{"s", "wkuser.login"}, {"ver", "5"}, {"u", u.toStdString()},
                                                  {"p", p.toStdString()}});
    // An unknown login and a wrong password get the same ret, code and msg, so the reply does not
    // reveal whether a login exists, and no token is issued.
    QCOMPARE(r.ret(), 401);
    QCOMPARE(r.code(), 401);
    QCOMPARE(text(r.msg()), QString::fromUtf8("用户名或密码错误"));
    QVERIFY(!r.data().contains("token"));
}

void AccountsTest::signInFailuresSlowOnlyTheirLoginAtTheirAddress_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("exists");
    QTest::addRow("known login") << "owner5x" << true;
    QTest::addRow("unknown login") << "nobody5x" << false;
}

void AccountsTest::signInFailuresSlowOnlyTheirLoginAtTheirAddress()
{
    QFETCH(QString, login);
    QFETCH(bool, exists);
    const std::string u = login.toStdString();
    if (exists)
        QCOMPARE(signUp(svc_.apiUrl(), u, "secret1").ret(), 200);
    // Each attempt is bound to an explicit loopback address, so the service sees it as coming from
    // that client.
    auto from = [&](const char* address, const std::string& password) {
        return apitest::callFrom(address, svc_.apiUrl(),
                                 {{"s", "wkuser.login"}, {"ver", "5"}, {"u", u}, {"p", apitest::md5Hex(password)}});
    };
    // Twelve wrong passwords from another address: the same answers whether the login exists or
    // not, slowed after the fifth for this login at that address only.
    QList<int> answers;
    QStringList messages;
    for (int i = 0; i < 12; ++i) {
        const Reply r = from("127.0.0.2", "wrong11");
        answers << r.ret();
        messages << text(r.msg());
    }
    // Five 401s, then 429 for every later try: the sixth failure for this login at this address is
    // the first one slowed.
    QCOMPARE(answers, (QList<int>{401, 401, 401, 401, 401, 429, 429, 429, 429, 429, 429, 429}));
    QCOMPARE(messages.first(), QString::fromUtf8("用户名或密码错误"));
    QCOMPARE(messages.last(), QString::fromUtf8("操作太频繁，请稍后再试"));
    // The owner at their own address, and anyone at a third one, are answered as always.
    QCOMPARE(apitest::signIn(svc_.apiUrl(), u, "secret1").ret(), exists ? 200 : 401);
    QCOMPARE(from("127.0.0.3", "wrong11").ret(), 401);
    // A delay, not a lock: once it has passed, the address is answered again.
    QVERIFY(dbfile::exec(svc_.databasePath(), "UPDATE failure_count SET last_at = last_at - 7200"));
    // The UPDATE moved every failure_count row two hours back, not only this login's. After that,
    // the right password succeeds from the same address, and an unknown login gets 401 again.
    QCOMPARE(from("127.0.0.2", "secret1").ret(), exists ? 200 : 401);
}

void AccountsTest::oneAddressTryingManyLoginsIsSlowedAlone()
{
    QCOMPARE(signUp(svc_.apiUrl(), "sprayed1", "secret1").ret(), 200);
    // spray100..spray129 do not exist and each is tried only once, so only the per-address count
    // can reach its limit here.
    auto attempt = [&](const char* address, const std::string& u, const std::string& password) {
        return apitest::callFrom(address, svc_.apiUrl(),
                                 {{"s", "wkuser.login"}, {"ver", "5"}, {"u", u}, {"p", apitest::md5Hex(password)}})
            .ret();
    };
    // Thirty logins tried once each from one address (an office's users mistyping goes unslowed)...
    for (int i = 0; i < 30; ++i)
        QCOMPARE(attempt("127.0.0.4", "spray" + std::to_string(100 + i), "guess11"), 401);
    // ...then that address waits, even with a right password, and no other address does.
    QCOMPARE(attempt("127.0.0.4", "sprayed1", "secret1"), 429);
    QCOMPARE(attempt("127.0.0.5", "sprayed1", "secret1"), 200);
}

// Guesses sent together, more than the service has workers, still get five tries between them.
void AccountsTest::signInsMadeAtOnceGetNoMoreFreeTries()
{
    QCOMPARE(signUp(svc_.apiUrl(), "burst01", "secret1").ret(), 200);
    const auto replies = apitest::callsAtOnce("127.0.0.9", std::vector<QString>(40, svc_.apiUrl()),
                                              {{"s", "wkuser.login"}, {"ver", "5"}, {"u", "burst01"},
                                               {"p", apitest::md5Hex("guess11")}});
    QMap<int, int> answers;
    for (const auto& r : replies)
        ++answers[r.ret()];
    QCOMPARE(answers, (QMap<int, int>{{401, 5}, {429, 35}}));
    // The right password from the plain client still works, so the burst slowed only 127.0.0.9.
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "burst01", "secret1").ret(), 200);
}

void AccountsTest::databaseHoldsNoPasswordDigestOrToken()
{
    const std::string password = "Pa55word";
    QCOMPARE(signUp(svc_.apiUrl(), "scanned01", password).ret(), 200);
    const Reply in = apitest::signIn(svc_.apiUrl(), "scanned01", password);
    QCOMPARE(in.ret(), 200);
    const std::string token = in.data()["token"].get<std::string>();
    const QByteArray bytes = dbfile::allBytes(svc_.databasePath());
    // More than 4 KB shows that a real database was read, not an empty or missing file.
    QVERIFY(bytes.size() > 4096);
    QVERIFY(bytes.contains("scanned01"));  // the scan does see the file's text
    const std::string digest = apitest::md5Hex(password);
    // The password, its MD5 digest in either case, and the token in either case must appear
    // nowhere in the stored bytes.
    for (const std::string& secret : {password, digest, QString::fromStdString(digest).toUpper().toStdString(),
                                      token, QString::fromStdString(token).toUpper().toStdString()})
        QVERIFY2(!bytes.contains(QByteArray::fromStdString(secret)), secret.c_str());
    const auto params = dbfile::column(svc_.databasePath(), "SELECT pwd_params FROM app_user WHERE login = 'scanned01'");
    QCOMPARE(params.size(), size_t(1));
    // pwd_params records an argon2id hash for the account.
    QVERIFY(QString::fromStdString(params[0]).startsWith("argon2id"));
}

void AccountsTest::commandLineSettingsReachTheReplyAndTheTable()
{
    // A separate service, so its start options and restarts leave the class's service alone; its
    // database survives stop, as the sign-in after the restart shows.
    testsupport::ServiceProcess other;
    QVERIFY2(other.start(), qPrintable(other.errorText()));
    QCOMPARE(signUp(other.apiUrl(), "gallery01", "secret1").ret(), 200);
    other.stop();
    // Gallery01 matches the lower-cased login gallery01, which adds 88 to sauth; clients below
    // --latest-ver 6 get --ver-notes as svermsg.
    QVERIFY2(other.start({"--template-admin", "Gallery01", "--latest-ver", "6", "--ver-notes", "新版本：更快"}),
             qPrintable(other.errorText()));
    const Reply in = apitest::signIn(other.apiUrl(), "gallery01", "secret1");
    QCOMPARE(text(in.data()["sauth"]), QString("99,0,1,2,3,4,88"));
    QCOMPARE(QString::fromStdString(in.data()["svermsg"].get<std::string>()), QString::fromUtf8("新版本：更快"));
    const Reply newer = apitest::call(other.apiUrl(), {{"s", "wkuser.login"}, {"ver", "6"}, {"u", "gallery01"},
                                                       {"p", apitest::md5Hex("secret1")}});
    // A client at version 6 is current and gets "0".
    QCOMPARE(text(newer.data()["svermsg"]), QString("0"));
    // The start settings end up in the setting table; strict_names is expected to read 1 as well.
    QCOMPARE(dbfile::column(other.databasePath(), "SELECT value FROM setting WHERE key = 'latest_ver'"),
             std::vector<std::string>{"6"});
    QCOMPARE(dbfile::column(other.databasePath(), "SELECT value FROM setting WHERE key = 'strict_names'"),
             std::vector<std::string>{"1"});
}

void AccountsTest::templateRightGoesOnlyToTheAdministratorNamedAtStart()
{
    // Every account in this test uses secret1.
    auto sauthOf = [](const testsupport::ServiceProcess& s, const std::string& login) {
        return text(apitest::signIn(s.apiUrl(), login, "secret1").data()["sauth"]);
    };
    testsupport::ServiceProcess other;
    // Named before anyone holds the login: nobody gets the right, whoever takes the name later.
    QVERIFY2(other.start({"--template-admin", "gallery02"}), qPrintable(other.errorText()));
    QString warned;
    // Polls stderr for up to 10 seconds, keeping all the output read so far, until the warning
    // that the named login is no administrator appears.
    QTRY_VERIFY_WITH_TIMEOUT((warned += other.takeErrorOutput()).contains("\"gallery02\" is no account administrator"),
                             10000);
    QCOMPARE(signUp(other.apiUrl(), "gallery02", "secret1").ret(), 200);
    QCOMPARE(sauthOf(other, "gallery02"), QString("99,0,1,2,3,4"));
    const std::string boss = apitest::signUpAndIn(other.apiUrl(), "gallboss1", "secret1");
    QVERIFY(!boss.empty());
    // The boss adds gallclerk1 as a sub-user, making a login that exists but belongs to no account
    // administrator.
    QCOMPARE(apitest::call(other.apiUrl(), {{"s", "wkuser.useradd"}, {"token", boss}, {"sid", "0"}, {"u", "gallclerk1"},
                                            {"a", "0"}, {"n", ""}, {"p", "secret1"}})
                 .ret(),
             200);

    // Named at start as an existing sub-user: still nobody.
    other.stop();
    QVERIFY2(other.start({"--template-admin", "gallclerk1"}), qPrintable(other.errorText()));
    warned.clear();
    QTRY_VERIFY_WITH_TIMEOUT((warned += other.takeErrorOutput()).contains("\"gallclerk1\" is no account administrator"),
                             10000);
    QCOMPARE(sauthOf(other, "gallclerk1"), QString("0"));
    const std::string clerk = apitest::signIn(other.apiUrl(), "gallclerk1", "secret1").data()["token"];
    // The clerk is refused template settings with 403.
    QCOMPARE(apitest::call(other.apiUrl(), {{"s", "Wmoban.getsetinfo"}, {"token", clerk}, {"id", "m1"}}).ret(), 403);

    // Named at start as an existing administrator: that account, and only it.
    other.stop();
    // GALLERY02 matches gallery02 regardless of case; now that the login holds an account, only it
    // gets 88, and the other two keep their earlier rights.
    QVERIFY2(other.start({"--template-admin", "GALLERY02"}), qPrintable(other.errorText()));
    QCOMPARE(sauthOf(other, "gallery02"), QString("99,0,1,2,3,4,88"));
    QCOMPARE(sauthOf(other, "gallboss1"), QString("99,0,1,2,3,4"));
    QCOMPARE(sauthOf(other, "gallclerk1"), QString("0"));
}

void AccountsTest::signUpsFromOneAddressAreLimited()
{
    // A fresh service, so no earlier sign-up from this address counts toward the limit.
    testsupport::ServiceProcess other;
    QVERIFY2(other.start(), qPrintable(other.errorText()));
    int refusedAsRate = 0;
    // Login "x" is too short, so each attempt is refused as bad input, yet each still counts: the
    // first 60 pass the rate check and only the 61st gets 429.
    for (int i = 0; i < 61; ++i) {
        // Attempts count whether or not they would succeed; refused ones are cheap to make.
        const Reply r = signUp(other.apiUrl(), "x", "secret1");
        refusedAsRate += r.ret() == 429 ? 1 : 0;
    }
    QCOMPARE(refusedAsRate, 1);
    // A valid sign-up after that is refused too, so the count is per address, not per outcome.
    QCOMPARE(signUp(other.apiUrl(), "toolate1", "secret1").ret(), 429);
}

void AccountsTest::tokenMethodsRefuseMissingForeignIdleAndOutlivedTokens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("no token parameter") << "missing";
    QTest::addRow("empty token") << "empty";
    QTest::addRow("never issued") << "foreign";
    QTest::addRow("idle for a day") << "idle";
    QTest::addRow("past its last day") << "outlived";
}

void AccountsTest::tokenMethodsRefuseMissingForeignIdleAndOutlivedTokens()
{
    QFETCH(QString, kind);
    // A static counter gives each row its own login (tokens1a, tokens2a and so on), since the
    // class's service keeps accounts between rows.
    static int n = 0;
    const std::string login = "tokens" + std::to_string(++n) + "a";
    const std::string token = apitest::signUpAndIn(svc_.apiUrl(), login, "secret1");
    QVERIFY(!token.empty());
    const apitest::Params good{{"s", "wkuser.getauths"}, {"qd", "pc"}, {"token", token}};
    // The new token works before the row spoils it, so a 401 below comes from that change alone.
    QCOMPARE(apitest::call(svc_.apiUrl(), good).ret(), 200);

    apitest::Params p{{"s", "wkuser.getauths"}, {"qd", "pc"}};
    // The foreign token is 64 hex digits like a real one, so being unknown to the service is the
    // only way it differs.
    if (kind == "empty")
        p.emplace_back("token", "");
    else if (kind == "foreign")
        p.emplace_back("token", QByteArray(32, '\x5a').toHex().toStdString());
    else if (kind != "missing")
        p.emplace_back("token", token);
    // idle moves the last use 24 hours back; outlived sets the expiry to now with a fresh last
    // use, so only the expiry can refuse it.
    const std::string age = kind == "idle" ? "last_used_at = unixepoch() - 24 * 3600"
                                           : "expires_at = unixepoch(), last_used_at = unixepoch()";
    // Changes every token of this login, found through app_user.
    if (kind == "idle" || kind == "outlived")
        QVERIFY(dbfile::exec(svc_.databasePath(),
                             "UPDATE login_token SET " + age
                                 + " WHERE user_id = (SELECT id FROM app_user WHERE login = '" + login + "')"));
    const Reply r = apitest::call(svc_.apiUrl(), p);
    QCOMPARE(r.ret(), 401);
    QCOMPARE(r.code(), 401);
    // All five cases get the same 401 and message.
    QCOMPARE(text(r.msg()), QString::fromUtf8("登录已失效，请重新打开软件登录"));
}

// Through nginx every connection comes from the front; the client nginx names counts, so one
// client guessing passwords leaves another's sign-in alone.
void AccountsTest::behindTheFrontOneClientsFailuresLimitOnlyThatClient()
{
    testsupport::ServiceProcess service;
    QVERIFY2(service.start({"--trusted-proxy", "127.0.0.1/32"}), qPrintable(service.errorText()));
    NginxFront nginx;
    const QString front = nginx.start(service.baseUrl());
    QVERIFY2(!front.isEmpty(), "nginx did not start");
    // Sign-ups go straight to the service; only sign-ins pass through the front.
    QCOMPARE(signUp(service.apiUrl(), "frontown1", "secret1").ret(), 200);
    auto signInFrom = [&](const char* client, const std::string& login, const std::string& password) {
        return apitest::callFrom(client, front,
                                 {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", apitest::md5Hex(password)}});
    };
    // 31 wrong sign-ins from one client: 8 at the owner's login, the rest at made-up ones.
    QStringList answers;
    // The first eight tries aim at the owner's login and the other 23 at nobody8..nobody30, each
    // tried once, so both the per-login and the per-address limits are in play.
    for (int i = 0; i < 31; ++i)
        answers << QString::number(
            signInFrom("127.0.0.2", i < 8 ? "frontown1" : "nobody" + std::to_string(i), "wrong11").ret());
    // Requires at least five 401s and some 429, without fixing the exact sequence.
    QVERIFY2(answers.count("401") >= 5 && answers.contains("429"),
             qPrintable("the guessing client was never slowed: " + answers.join(' ')));
    // The owner, from elsewhere, and another user are let in at once.
    const Reply owner = signInFrom("127.0.0.3", "frontown1", "secret1");
    QCOMPARE(owner.ret(), 200);
    QCOMPARE(signUp(service.apiUrl(), "frontoth1", "secret1").ret(), 200);
    QCOMPARE(signInFrom("127.0.0.4", "frontoth1", "secret1").ret(), 200);
}

QTEST_GUILESS_MAIN(AccountsTest)
#include "test_service_accounts.moc"
