// Loading of the program's modules from its folder: the real spreadsheet module, asked for by
// the wrong entry or version, and a file that is not there, each give the caller's message with
// the reason, and no table.
#include "core/moduleload.h"
#include "documents/excel/sheetio.h"

#include <QtTest>

// Each case loads through modules::Load with a format string whose %1 takes the reason, then reads
// back the table pointer and the error text it returns.
class TestModuleLoad : public QObject {
    Q_OBJECT
private slots:
    void loadsTheModuleOfTheRightVersion();
    void failureGivesTheMessageWithTheReason_data();
    void failureGivesTheMessageWithTheReason();
};

void TestModuleLoad::loadsTheModuleOfTheRightVersion()
{
    // The real module, asked for by its own entry name and version, must give a table whose
    // version equals the one asked for, with writeSheet filled in and no error text.
    const auto m = modules::Load<sheets::SheetIo>(QStringLiteral("libvelmora_sheetio.so"), sheets::kSheetIoEntry,
                                                  sheets::kSheetIoVersion, QStringLiteral("failed (%1)"));
    QVERIFY2(m.table, qPrintable(m.error));
    QCOMPARE(m.table->version, sheets::kSheetIoVersion);
    QVERIFY(m.table->writeSheet);
    QVERIFY(m.error.isEmpty());
}

void TestModuleLoad::failureGivesTheMessageWithTheReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reason");
    // The reason for a missing file starts with a slash before the file name, so the expected text
    // is the folder joined to the name, not the bare name.
    QTest::newRow("missing file") << "libvelmora_nosuchmodule.so" << QByteArray(sheets::kSheetIoEntry)
                                  << sheets::kSheetIoVersion << "/libvelmora_nosuchmodule.so: no such file";
    QTest::newRow("missing entry") << "libvelmora_sheetio.so" << QByteArray("velmora_nosuchentry")
                                   << sheets::kSheetIoVersion << "velmora_nosuchentry";
    // This asks for one version past the module's own. With kSheetIoVersion at 3, the reason would
    // read "version 3, this program needs version 4".
    QTest::newRow("older module") << "libvelmora_sheetio.so" << QByteArray(sheets::kSheetIoEntry)
                                  << sheets::kSheetIoVersion + 1
                                  << QStringLiteral("version %1, this program needs version %2")
                                         .arg(sheets::kSheetIoVersion)
                                         .arg(sheets::kSheetIoVersion + 1);
}

void TestModuleLoad::failureGivesTheMessageWithTheReason()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, entry);
    QFETCH(int, version);
    QFETCH(QString, reason);
    const auto m = modules::Load<sheets::SheetIo>(file, entry.constData(), version,
                                                  QStringLiteral("组件无法载入（%1）"));
    QVERIFY(!m.table);
    // The prefix and suffix are the parts of the format around %1, so the reason must take the
    // place of %1 rather than be added after the whole format.
    QVERIFY2(m.error.startsWith(QStringLiteral("组件无法载入（")) && m.error.endsWith(QStringLiteral("）")),
             qPrintable(m.error));
    QVERIFY2(m.error.contains(reason), qPrintable(m.error));
}

QTEST_GUILESS_MAIN(TestModuleLoad)
#include "test_moduleload.moc"
