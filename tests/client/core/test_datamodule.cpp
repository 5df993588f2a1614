#include "cannedserver.h"
#include "core/busypopup.h"
#include "core/data.h"
#include "core/home/homepage.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "testsupport.h"

#include <QFile>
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
    QVERIFY(data.iniWriteInteger(data.Sys().ModuleId, "width", 900));
    QCOMPARE(data.iniReadInteger("m12", "width", 1000), 900);
    QVERIFY(!data.Settings().valueExists("sys", "durl"));
}

void TestDataModule::garbledNumbersReadAsTheirDefaults()
{
    QTemporaryDir dir;
    writeIni(dir.path(), "[myset]\nfontsize=big\ndateset=\nsort=1.5\n");
    Tf_data data(dir.path());
    QCOMPARE(data.Sys().FontSize, 28);
    QCOMPARE(data.Sys().DateSet, 0);
    QCOMPARE(data.Sys().SortOrder, 0);
    QCOMPARE(data.iniReadFloat("myset", "bei", 999), 999.0);
}

void TestDataModule::rightsAreExactCodes_data()
{
    QTest::addColumn<QString>("sauth");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("notHeld");
    QTest::addRow("two codes") << "0,2" << QStringList{"0", "2"} << QStringList{"99", "4", "02"};
    QTest::addRow("8 is not 88") << "8" << QStringList{"8"} << QStringList{"88"};
    QTest::addRow("blanks around codes") << " 99 , 0" << QStringList{"99", "0"} << QStringList{" 99"};
    QTest::addRow("none") << "" << QStringList{} << QStringList{"0", ""};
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
    QVERIFY(!TF_pop::Indicator());
    data.RequestStatus("star");
    QVERIFY(TF_pop::Indicator());
    QVERIFY(TF_pop::Indicator()->isVisible());
    QCOMPARE(TF_pop::Indicator()->size(), QSize(100, 100));
    QVERIFY(TF_pop::Indicator()->windowFlags() & Qt::FramelessWindowHint);
    QWidget* first = TF_pop::Indicator();
    data.RequestStatus("other");
    QVERIFY(TF_pop::Indicator()->isVisible());
    data.RequestStatus("end");
    QVERIFY(!TF_pop::Indicator()->isVisible());
    data.RequestStatus("star");
    QCOMPARE(TF_pop::Indicator(), first); // created once and kept
    QTest::mouseClick(TF_pop::Indicator(), Qt::LeftButton);
    QVERIFY(!TF_pop::Indicator()->isVisible());
}

void TestDataModule::twoSessionsSideBySideKeepTheirOwnState()
{
    // Two runs in one process, each with its settings file, its sign-in and its service.
    QTemporaryDir dirA, dirB;
    writeIni(dirA.path(), "[myset]\nfontsize=20\n[sys]\ntadmin=alice\n");
    writeIni(dirB.path(), "[myset]\nfontsize=34\n[sys]\ntadmin=nobody\n");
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
    msgbox::SetInterceptor([](msgbox::Kind, const QString&) { return true; });
    {
        home::Tf_index pageA(a);
        home::Tf_index pageB(b);
        QTRY_VERIFY(pageA.Tiles().size() == 1 && pageB.Tiles().size() == 1);
        QTRY_COMPARE(TSearchThread::Running(), 0);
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
    QVERIFY(home::IsTemplateAdmin(a));
    QVERIFY(!home::IsTemplateAdmin(b));
    // A setting written by one run is not the other's.
    QVERIFY(a.iniWriteString("m1", "sum", "f6"));
    QCOMPARE(b.iniReadString("m1", "sum", "none"), QStringLiteral("none"));
    QCOMPARE(a.PrintMainGrid().hint(), b.PrintMainGrid().hint());
    QVERIFY(&a.PrintMainGrid() != &b.PrintMainGrid());
}

QTEST_MAIN(TestDataModule)
#include "test_datamodule.moc"
