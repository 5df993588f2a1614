/*
 * Checks the session object Tf_data and its settings. It covers the defaults when no settings file
 * exists, the values read from one, and the fallbacks for unreadable numbers. It also covers exact
 * right-code matching in Tsysmain and the busy indicator driven by status words. Finally, it shows
 * that two sessions in one process keep separate settings, services, request options, lists and
 * sub-user rights. Tests build sessions over a QTemporaryDir, calling writeIni first when they
 * need a file, since a session reads it when constructed. msgbox::SetInterceptor swallows message
 * boxes while failures are expected.
 */
#include "cannedserver.h"
#include "core/accounts/subusers.h"
#include "core/busypopup.h"
#include "core/data.h"
#include "core/home/homepage.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtTest>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::pinFont(); }
    void withoutSettingsFileEverythingIsDefaultAndNothingIsWritten();
    void settingsFileValuesAreRead();
    void garbledNumbersReadAsTheirDefaults();
    void rightsAreExactCodes_data();
    void rightsAreExactCodes();
    void printGridsCarryTheirNames();
    void busyIndicatorFollowsStatusWords();
    void twoSessionsSideBySideKeepTheirOwnState();

private:
    // Writes the whole settings file in one go, replacing any earlier one. Sessions must be built
    // after this call to see it.
    static void writeIni(const QString& dir, const QByteArray& text)
    {
        QFile f(dir + "/velmora.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

void TestDataModule::withoutSettingsFileEverythingIsDefaultAndNothingIsWritten()
{
    QTemporaryDir dir;
    Tf_data data(dir.path());
    // With no file, the API address is the build-time default.
    QCOMPARE(data.Sys().ApiUrl, QStringLiteral(VELMORA_DEFAULT_API_URL));
    QVERIFY(data.Sys().ApiUrl.startsWith("https://"));
    QCOMPARE(data.Sys().MobUrl, QStringLiteral(VELMORA_DEFAULT_MOB_URL));
    QCOMPARE(data.Sys().PerPage, QStringLiteral("20"));
    QCOMPARE(data.Sys().FontSize, 28);
    QCOMPARE(data.Sys().DateSet, 0);
    QCOMPARE(data.Sys().SortOrder, 0);
    QCOMPARE(data.Sys().ModuleId, QStringLiteral("sys"));
    QCOMPARE(data.Sys().ModuleTitle, QStringLiteral("系统主账套"));
    QCOMPARE(data.Sys().Channel, QStringLiteral("pc"));
    QVERIFY(data.Sys().Rights.isEmpty());
    QCOMPARE(data.UiScale(), 1.0);
    // Building the session reads the file but never creates it.
    QVERIFY(!QFile::exists(dir.filePath("velmora.ini")));
}

void TestDataModule::settingsFileValuesAreRead()
{
    QTemporaryDir dir;
    writeIni(dir.path(), "[api]\napiurl=http://127.0.0.1:9/api\nmoburl=http://127.0.0.1:9/mobimg\n"
                         "[myset]\nperpage=35\nfontsize=12\ndateset=3\nsort=1\n");
    Tf_data data(dir.path());
    QCOMPARE(data.Sys().ApiUrl, QStringLiteral("http://127.0.0.1:9/api"));
    QCOMPARE(data.Sys().MobUrl, QStringLiteral("http://127.0.0.1:9/mobimg"));
    QCOMPARE(data.Sys().PerPage, QStringLiteral("35"));
    QCOMPARE(data.Sys().FontSize, 12);
    QCOMPARE(data.Sys().DateSet, 3);
    QCOMPARE(data.Sys().SortOrder, 1);
    // Module keys go to the current module's section; [sys] durl stays the updater's.
    data.Sys().ModuleId = "m12";
    // Keys for a module go to a section named by its ModuleId. iniReadInteger then returns the
    // stored 900, not its default 1000.
    QVERIFY(data.iniWriteInteger(data.Sys().ModuleId, "width", 900));
    QCOMPARE(data.iniReadInteger("m12", "width", 1000), 900);
    QVERIFY(!data.Settings().valueExists("sys", "durl"));
}

void TestDataModule::garbledNumbersReadAsTheirDefaults()
{
    QTemporaryDir dir;
    // Text that is not an integer, an empty value and a fraction each fall back to their defaults:
    // 28, 0 and 0.
    writeIni(dir.path(), "[myset]\nfontsize=big\ndateset=\nsort=1.5\n");
    Tf_data data(dir.path());
    QCOMPARE(data.Sys().FontSize, 28);
    QCOMPARE(data.Sys().DateSet, 0);
    QCOMPARE(data.Sys().SortOrder, 0);
    // A key that is absent returns the default the caller passes.
    QCOMPARE(data.iniReadFloat("myset", "bei", 999), 999.0);
}

void TestDataModule::rightsAreExactCodes_data()
{
    QTest::addColumn<QString>("sauth");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("notHeld");
    // Codes are compared whole after splitting on commas: 0,2 holds 0 and 2, but not 02 or 4.
    QTest::addRow("two codes") << "0,2" << QStringList{"0", "2"} << QStringList{"99", "4", "02"};
    QTest::addRow("8 is not 88") << "8" << QStringList{"8"} << QStringList{"88"};
    // Blanks around each code are dropped, so the code written with a blank is not held.
    QTest::addRow("blanks around codes") << " 99 , 0" << QStringList{"99", "0"} << QStringList{" 99"};
    // Empty text holds no code, not even the empty one.
    QTest::addRow("none") << "" << QStringList{} << QStringList{"0", ""};
    // x is taken as a code like any other.
    QTest::addRow("x for no rights") << "x" << QStringList{"x"} << QStringList{"0"};
}

void TestDataModule::rightsAreExactCodes()
{
    QFETCH(QString, sauth);
    QFETCH(QStringList, held);
    QFETCH(QStringList, notHeld);
    Tsysmain s;
    s.SetRightsText(sauth);
    for (const QString& c : held)
        QVERIFY2(s.HasRight(c), qPrintable(c));
    for (const QString& c : notHeld)
        QVERIFY2(!s.HasRight(c), qPrintable(c));
}

void TestDataModule::printGridsCarryTheirNames()
{
    QTemporaryDir dir;
    Tf_data data(dir.path());
    QCOMPARE(data.PrintMainGrid().hint(), QStringLiteral("主单"));
    QCOMPARE(data.PrintSubGrid().hint(), QStringLiteral("子单"));
}

void TestDataModule::busyIndicatorFollowsStatusWords()
{
    QTemporaryDir dir;
    Tf_data data(dir.path());
    QVERIFY(!data.BusyIndicator());
    // The indicator is made on the first star status, 100 by 100 and frameless.
    data.RequestStatus("star");
    QVERIFY(data.BusyIndicator());
    QVERIFY(data.BusyIndicator()->isVisible());
    QCOMPARE(data.BusyIndicator()->size(), QSize(100, 100));
    QVERIFY(data.BusyIndicator()->windowFlags() & Qt::FramelessWindowHint);
    QWidget* first = data.BusyIndicator();
    // Any word other than end leaves it showing.
    data.RequestStatus("other");
    QVERIFY(data.BusyIndicator()->isVisible());
    data.RequestStatus("end");
    QVERIFY(!data.BusyIndicator()->isVisible());
    data.RequestStatus("star");
    QCOMPARE(data.BusyIndicator(), first); // created once and kept
    // A click on it hides it as well.
    QTest::mouseClick(data.BusyIndicator(), Qt::LeftButton);
    QVERIFY(!data.BusyIndicator()->isVisible());
}

void TestDataModule::twoSessionsSideBySideKeepTheirOwnState()
{
    // Two runs in one process, each with its settings file, its sign-in and its service.
    QTemporaryDir dirA, dirB;
    writeIni(dirA.path(), "[myset]\nfontsize=20\n[sys]\ntadmin=alice\n");
    writeIni(dirB.path(), "[myset]\nfontsize=34\n[sys]\ntadmin=nobody\n");
    // Builds a canned list reply with one item that names member in musers and c plus member as
    // its class, and member and other as its users.
    const auto listOf = [](const char* member, const char* other) {
        return CannedServer::http(200, QByteArray(R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"ok","items":[)"
                                                  R"({"musers":")") + member + R"(,","mclass":"c)" + member +
                                           R"(","mjzb":"m1","mtype":"one","mtitle":"t","mbtn":"b"}],"users":[{"suser":")" +
                                           member + R"("},{"suser":")" + other + R"("}]}})");
    };
    CannedServer serviceA(listOf("alice", "amy")), serviceB(listOf("bob", "ben"));
    Tf_data a(dirA.path());
    Tf_data b(dirB.path());
    const auto signIn = [](Tf_data& s, const QString& user, const QString& token, const QString& url) {
        s.Sys().ApiUrl = url;
        s.Sys().SUser = user;
        s.Sys().Token = token;
        s.Sys().SetRightsText("99");
    };
    signIn(a, "alice", "token-a", serviceA.url());
    signIn(b, "bob", "token-b", serviceB.url());
    // Message boxes are answered at once while the pages load.
    msgbox::SetInterceptor([](msgbox::Kind, const QString&) { return true; });
    {
        // The pages live in their own scope, so they are gone before the checks on what they left
        // in each session.
        home::Tf_index pageA(a);
        home::Tf_index pageB(b);
        QTRY_VERIFY(pageA.Tiles().size() == 1 && pageB.Tiles().size() == 1);
        // Waits for every request thread to finish before the pages are destroyed.
        QTRY_COMPARE(TSearchThread::Running(), 0);
        // Each page's font follows its own session's fontsize: 20 for a and 34 for b.
        QCOMPARE(pageA.font().pixelSize(), 20);
        QCOMPARE(pageB.font().pixelSize(), 34);
    }
    msgbox::SetInterceptor({});
    // Each page asked its own service with its own sign-in, and filled its own session's lists.
    QVERIFY(serviceA.lastRequest().contains("token=token-a"));
    QVERIFY(serviceB.lastRequest().contains("token=token-b"));
    QCOMPARE(a.ModuleUsers(), (QStringList{"alice", "amy"}));
    QCOMPARE(b.ModuleUsers(), (QStringList{"bob", "ben"}));
    QCOMPARE(a.ModuleClasses(), QStringList{"calice"});
    QCOMPARE(b.ModuleClasses(), QStringList{"cbob"});
    // Only a's tadmin, alice, matches its signed-in user.
    QVERIFY(home::IsTemplateAdmin(a));
    QVERIFY(!home::IsTemplateAdmin(b));
    // A setting written by one run is not the other's.
    QVERIFY(a.iniWriteString("m1", "sum", "f6"));
    QCOMPARE(b.iniReadString("m1", "sum", "none"), QStringLiteral("none"));
    QCOMPARE(a.PrintMainGrid().hint(), b.PrintMainGrid().hint());
    // The hints are the same, but each session has its own grid object.
    QVERIFY(&a.PrintMainGrid() != &b.PrintMainGrid());

    // Each run's requests go out with its own time-out and trusted authorities, under its own busy
    // indicator: a's request to a service that never answers ends after a's short time-out while
    // b's to the same service still runs; only a trusts the authority of a service over TLS.
    CannedServer silent{QByteArray{}};
    a.Requests().transferTimeoutMs = 300;
    b.Requests().transferTimeoutMs = 60000;
    QString replyA, replyB;
    QObject waiting;
    a.Sys().ApiUrl = b.Sys().ApiUrl = silent.url();
    a.Request({"s=slow"}, &waiting, [&](const QString& r) { replyA = r; });
    b.Request({"s=slow"}, &waiting, [&](const QString& r) { replyB = r; });
    QVERIFY(a.BusyIndicator() && b.BusyIndicator() && a.BusyIndicator() != b.BusyIndicator());
    QCOMPARE(a.BusyIndicator()->BusyCount(), 1);
    // a's 300 ms time-out ends its request with a reply carrying 1009, while b's 60 s time-out
    // keeps its request running.
    QTRY_VERIFY_WITH_TIMEOUT(replyA.contains("1009"), 10000);
    QVERIFY(replyB.isEmpty());
    QVERIFY(!a.BusyIndicator()->isVisible());
    QVERIFY(b.BusyIndicator()->isVisible());
    QCOMPARE(b.BusyIndicator()->BusyCount(), 1);
    // b's request is still on its thread. AbortAll stops it so no request thread outlives the
    // test.
    QCOMPARE(TSearchThread::Running(), 1);
    TSearchThread::AbortAll();
    QTRY_COMPARE(TSearchThread::Running(), 0);

    QTemporaryDir keys;
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE",
                              "-keyout", keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    const QSslCertificate cert = QSslCertificate::fromPath(keys.filePath("cert.pem")).value(0);
    QFile keyFile(keys.filePath("key.pem"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    CannedServer tls(CannedServer::http(200, R"({"ret":200,"msg":"tls"})"), true, cert, QSslKey(keyFile.readAll(), QSsl::Rsa));
    // Only a is told to trust this certificate, so only a's request completes, while b's ends with
    // a reply carrying 1009.
    a.Requests().Trust(cert.toPem());
    a.Sys().ApiUrl = b.Sys().ApiUrl = tls.url();
    replyA.clear();
    replyB.clear();
    // Message boxes are answered at once in case the failed request raises one.
    msgbox::SetInterceptor([](msgbox::Kind, const QString&) { return true; });
    a.Request({"s=a"}, &waiting, [&](const QString& r) { replyA = r; });
    b.Request({"s=b"}, &waiting, [&](const QString& r) { replyB = r; });
    QTRY_VERIFY_WITH_TIMEOUT(!replyA.isEmpty() && !replyB.isEmpty(), 10000);
    msgbox::SetInterceptor({});
    QCOMPARE(replyA, QStringLiteral(R"({"ret":200,"msg":"tls"})"));
    QVERIFY(replyB.contains("1009"));

    // What the sub-user dialogs hand each other: each editor ticks the rights of its own run's
    // sub-user last opened for a change.
    a.SubUsers().EditAuth = "0,2";
    b.SubUsers().EditAuth = "1";
    // Each editor takes its own session. When the rights list arrives, it ticks the boxes whose
    // indexes are in that session's EditAuth.
    TF_system_add editorA(a, "5"), editorB(b, "6");
    const QString rights = R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":["r0","r1","r2"]}})";
    editorA.AuthsReceived(rights);
    editorB.AuthsReceived(rights);
    const auto ticked = [](const TF_system_add& e) {
        QList<int> on;
        for (int i = 0; i < e.ck_auth->Count(); ++i)
            if (e.ck_auth->Box(i)->isChecked())
                on << i;
        return on;
    };
    // Both editors got the same three rights, yet 0,2 ticks boxes 0 and 2 for a, and 1 ticks box 1
    // for b.
    QCOMPARE(ticked(editorA), (QList<int>{0, 2}));
    QCOMPARE(ticked(editorB), QList<int>{1});
}

QTEST_MAIN(TestDataModule)
#include "test_datamodule.moc"
