#include "core/busypopup.h"
#include "core/data.h"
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
    QCOMPARE(SysMain->ApiUrl, QStringLiteral(VELMORA_DEFAULT_API_URL));
    QVERIFY(SysMain->ApiUrl.startsWith("https://"));
    QCOMPARE(SysMain->MobUrl, QStringLiteral(VELMORA_DEFAULT_MOB_URL));
    QCOMPARE(SysMain->PerPage, QStringLiteral("20"));
    QCOMPARE(SysMain->FontSize, 28);
    QCOMPARE(SysMain->DateSet, 0);
    QCOMPARE(SysMain->SortOrder, 0);
    QCOMPARE(SysMain->ModuleId, QStringLiteral("sys"));
    QCOMPARE(SysMain->ModuleTitle, QStringLiteral("系统主账套"));
    QCOMPARE(SysMain->Channel, QStringLiteral("pc"));
    QVERIFY(SysMain->Rights.isEmpty());
    QCOMPARE(UiScale, 1.0);
    QVERIFY(!QFile::exists(dir.filePath("velmora.ini")));
}

void TestDataModule::settingsFileValuesAreRead()
{
    QTemporaryDir dir;
    writeIni(dir.path(), "[api]\napiurl=http://127.0.0.1:9/api\nmoburl=http://127.0.0.1:9/mobimg\n"
                         "[myset]\nperpage=35\nfontsize=12\ndateset=3\nsort=1\n");
    Tf_data data(dir.path());
    QCOMPARE(SysMain->ApiUrl, QStringLiteral("http://127.0.0.1:9/api"));
    QCOMPARE(SysMain->MobUrl, QStringLiteral("http://127.0.0.1:9/mobimg"));
    QCOMPARE(SysMain->PerPage, QStringLiteral("35"));
    QCOMPARE(SysMain->FontSize, 12);
    QCOMPARE(SysMain->DateSet, 3);
    QCOMPARE(SysMain->SortOrder, 1);
    // Module keys go to the current module's section; [sys] durl stays the updater's.
    SysMain->ModuleId = "m12";
    QVERIFY(iniWriteInteger(SysMain->ModuleId, "width", 900));
    QCOMPARE(iniReadInteger("m12", "width", 1000), 900);
    QVERIFY(!SettingsIni->valueExists("sys", "durl"));
}

void TestDataModule::garbledNumbersReadAsTheirDefaults()
{
    QTemporaryDir dir;
    writeIni(dir.path(), "[myset]\nfontsize=big\ndateset=\nsort=1.5\n");
    Tf_data data(dir.path());
    QCOMPARE(SysMain->FontSize, 28);
    QCOMPARE(SysMain->DateSet, 0);
    QCOMPARE(SysMain->SortOrder, 0);
    QCOMPARE(iniReadFloat("myset", "bei", 999), 999.0);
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
    QCOMPARE(PrintMainGrid->hint(), QStringLiteral("主单"));
    QCOMPARE(PrintSubGrid->hint(), QStringLiteral("子单"));
}

void TestDataModule::busyIndicatorFollowsStatusWords()
{
    QTemporaryDir dir;
    Tf_data data(dir.path());
    QVERIFY(!BusyPopup);
    data.RequestStatus("star");
    QVERIFY(BusyPopup);
    QVERIFY(BusyPopup->isVisible());
    QCOMPARE(BusyPopup->size(), QSize(100, 100));
    QVERIFY(BusyPopup->windowFlags() & Qt::FramelessWindowHint);
    QWidget* first = BusyPopup.data();
    data.RequestStatus("other");
    QVERIFY(BusyPopup->isVisible());
    data.RequestStatus("end");
    QVERIFY(!BusyPopup->isVisible());
    data.RequestStatus("star");
    QCOMPARE(BusyPopup.data(), first); // created once and kept
    QTest::mouseClick(BusyPopup.data(), Qt::LeftButton);
    QVERIFY(!BusyPopup->isVisible());
}

QTEST_MAIN(TestDataModule)
#include "test_datamodule.moc"
