// Whole print jobs through the library's exports, the way the host calls them, on a print system
// of the test's own: the queue each job goes to, its page count and its paper, read back from the
// PDF file the queue writes.
#include "corlith/corlith.h"
#include "cupsscheduler.h"
#include "frmpagesetup.h"
#include "moneytext.h"
#include "scene.h"
#include "settings.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLibrary>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>

namespace {

const QString kFirst = QStringLiteral("velmora-pdf");
const QString kSecond = QStringLiteral("velmora-second");
// Printers that name their paper and take no other: a label printer with one label size, an
// office printer with A4 alone; and a queue with no model at all, which tells nothing of paper.
const QString kLabel = QStringLiteral("velmora-label");
const QString kA4 = QStringLiteral("velmora-a4");
const QString kRaw = QStringLiteral("velmora-raw");

// A model that hands the job's PDF through, with these named sizes (name, then width and height
// in points as its maker writes them) and no custom size.
QByteArray namedSizesModel(const QList<QList<QByteArray>>& sizes)
{
    const QByteArray first = sizes.first().first();
    QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
                     "*LanguageEncoding: ISOLatin1\n*PCFileName: \"VNAMED.PPD\"\n*Manufacturer: \"Velmora tests\"\n"
                     "*Product: \"(Named sizes)\"\n*ModelName: \"Named sizes\"\n*ShortNickName: \"Named sizes\"\n"
                     "*NickName: \"Named sizes\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                     "*ColorDevice: False\n*FileSystem: False\n*Throughput: \"1\"\n*TTRasterizer: Type42\n"
                     "*cupsVersion: 2.4\n*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n";
    ppd += "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: " + first + "\n";
    for (const auto& size : sizes)
        ppd += "*PageSize " + size[0] + ": \"<</PageSize[" + size[1] + " " + size[2] + "]>>\"\n";
    ppd += "*CloseUI: *PageSize\n*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: " + first + "\n";
    for (const auto& size : sizes)
        ppd += "*PageRegion " + size[0] + ": \"<</PageSize[" + size[1] + " " + size[2] + "]>>\"\n";
    ppd += "*CloseUI: *PageRegion\n*DefaultImageableArea: " + first + "\n";
    for (const auto& size : sizes)
        ppd += "*ImageableArea " + size[0] + ": \"0 0 " + size[1] + " " + size[2] + "\"\n";
    ppd += "*DefaultPaperDimension: " + first + "\n";
    for (const auto& size : sizes)
        ppd += "*PaperDimension " + size[0] + ": \"" + size[1] + " " + size[2] + "\"\n";
    ppd += "*HWMargins: 0 0 0 0\n*DefaultFont: Courier\n";
    return ppd;
}

// A label: the page number alone, on paper of the given size.
QString labelTemplate(int width, int height)
{
    return QStringLiteral(
               "{\"v_module\":\"m\",\"v_name\":\"t\",\"kovra_scene\":{\"v_Orientation\":\"0\",\"v_PageWidth\":\"%1\","
               "\"v_PageHeight\":\"%2\",\"v_LbWidth\":\"%1\",\"v_LbHeight\":\"%2\",\"v_LbRowCount\":\"1\","
               "\"v_LbColCount\":\"1\"},"
               "\"kovra_item\":[{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":4,\"v_BackColor\":16777215,"
               "\"v_Transparent\":1,\"v_Left\":5,\"v_Top\":5,\"v_Width\":30,\"v_Height\":10,\"v_textDataSource\":0,"
               "\"v_textCaption\":\"%p/%P\"}]}")
        .arg(width)
        .arg(height);
}

// Answers every message box that comes up, for as long as it lives, and keeps their texts.
class MessageAnswerer {
public:
    MessageAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(20);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// A page number text and the line-item table (8 data rows a page, a subtotal on every page and the
// total after the last row), on paper of the given size.
QString documentTemplate(int width, int height)
{
    return QStringLiteral(
               "{\"v_module\":\"m\",\"v_name\":\"t\",\"kovra_scene\":{\"v_Orientation\":\"0\",\"v_PageWidth\":\"%1\","
               "\"v_PageHeight\":\"%2\",\"v_LbWidth\":\"%1\",\"v_LbHeight\":\"%2\",\"v_LbRowCount\":\"1\","
               "\"v_LbColCount\":\"1\"},"
               "\"kovra_item\":[{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":4,\"v_BackColor\":16777215,"
               "\"v_Transparent\":1,\"v_Left\":10,\"v_Top\":5,\"v_Width\":50,\"v_Height\":10,\"v_textDataSource\":0,"
               "\"v_textCaption\":\"%p/%P\"},"
               "{\"v_itemtype\":2,\"v_itemvisable\":1,\"v_ShowBorder\":1,\"v_BorderWidth\":0.3,\"v_BackColor\":16777215,"
               "\"v_Transparent\":1,\"v_Left\":10,\"v_Top\":20,\"v_Width\":80,\"v_Height\":110,\"v_gridTable\":\"items\","
               "\"v_gridRowCount\":10,\"v_gridColCount\":2,\"v_gridShowHead\":1,\"v_gridShowSum\":1,\"v_gridSumText\":\"S\","
               "\"v_gridShowTotal\":1,\"v_gridTotalText\":\"T\",\"v_gridSumCol\":1,\"v_gridHeadRow\":1,"
               "\"v_gridHeadheight\":8,\"kovra_gridcol\":[{\"v_field\":\"No\",\"v_caption\":\"No\",\"v_width\":\"30\","
               "\"v_headAlign\":\"4\",\"v_dataAlign\":\"1\",\"v_precision\":\"-1\",\"v_sum\":\"0\"},"
               "{\"v_field\":\"Amount\",\"v_caption\":\"Amount\",\"v_width\":\"40\",\"v_headAlign\":\"4\","
               "\"v_dataAlign\":\"7\",\"v_precision\":\"2\",\"v_sum\":\"1\"}]}]}")
        .arg(width)
        .arg(height);
}

// A document in the faces templates name: a bold 黑体 title, a 宋体 text, an italic 楷体 and an
// Arial text, and the line-item table with a bold 黑体 heading. Its texts hold ideographs that
// look like radicals (青, 金, 页, 面), and Latin texts that faces may set with ligatures or
// other digits (office, RMB 12.50, 3:4).
const char kTitle[] = "青岛面包店销售单";
const char kNote[] = "金额已含税，本页小计见表";
const char kKaiNote[] = "备注：office No.12 (1) 3:4 RMB 12.50…";
const char kArialNote[] = "Total: RMB 12.50 office 3:4 青岛";
const char kHeads[2][8] = {"品名", "金额"};
const char kSubtotal[] = "本页小计";
const char kTotal[] = "合计";
QString chineseTemplate()
{
    return QString::fromUtf8(
               "{\"v_module\":\"m\",\"v_name\":\"t\",\"kovra_scene\":{\"v_Orientation\":\"0\",\"v_PageWidth\":\"210\","
               "\"v_PageHeight\":\"297\",\"v_LbWidth\":\"210\",\"v_LbHeight\":\"297\",\"v_LbRowCount\":\"1\","
               "\"v_LbColCount\":\"1\"},\"kovra_item\":["
               "{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":4,\"v_BackColor\":16777215,\"v_Transparent\":1,"
               "\"v_Left\":10,\"v_Top\":5,\"v_Width\":150,\"v_Height\":14,\"v_textDataSource\":0,"
               "\"v_TextFont\":\"黑体,18,0,134,1,0,0,0,\",\"v_textCaption\":\"%1\"},"
               "{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":4,\"v_BackColor\":16777215,\"v_Transparent\":1,"
               "\"v_Left\":10,\"v_Top\":22,\"v_Width\":150,\"v_Height\":8,\"v_textDataSource\":0,"
               "\"v_TextFont\":\"宋体,9,0,134,0,0,0,0,\",\"v_textCaption\":\"%2\"},"
               "{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":1,\"v_BackColor\":16777215,\"v_Transparent\":1,"
               "\"v_Left\":10,\"v_Top\":150,\"v_Width\":150,\"v_Height\":8,\"v_textDataSource\":0,"
               "\"v_TextFont\":\"楷体,11,0,134,0,1,0,0,\",\"v_textCaption\":\"%7\"},"
               "{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":1,\"v_BackColor\":16777215,\"v_Transparent\":1,"
               "\"v_Left\":10,\"v_Top\":160,\"v_Width\":150,\"v_Height\":8,\"v_textDataSource\":0,"
               "\"v_TextFont\":\"Arial,11,0,0,0,0,0,0,\",\"v_textCaption\":\"%8\"},"
               "{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":1,\"v_BackColor\":16777215,\"v_Transparent\":1,"
               "\"v_Left\":10,\"v_Top\":170,\"v_Width\":150,\"v_Height\":8,\"v_textDataSource\":2,"
               "\"v_textTable\":\"items\",\"v_textField\":\"Amount\",\"v_textSumtype\":1,"
               "\"v_TextFont\":\"宋体,11,0,134,0,0,0,0,\"},"
               "{\"v_itemtype\":2,\"v_itemvisable\":1,\"v_ShowBorder\":1,\"v_BorderWidth\":0.3,\"v_BackColor\":16777215,"
               "\"v_Transparent\":1,\"v_Left\":10,\"v_Top\":35,\"v_Width\":100,\"v_Height\":110,\"v_gridTable\":\"items\","
               "\"v_TextFont\":\"宋体,10,0,134,0,0,0,0,\",\"v_gridHeadFont\":\"黑体,10,0,134,1,0,0,0,\","
               "\"v_gridRowCount\":10,\"v_gridColCount\":2,\"v_gridShowHead\":1,\"v_gridShowSum\":1,\"v_gridSumText\":\"%5\","
               "\"v_gridShowTotal\":1,\"v_gridTotalText\":\"%6\",\"v_gridSumCol\":1,\"v_gridHeadRow\":1,"
               "\"v_gridHeadheight\":8,\"kovra_gridcol\":[{\"v_field\":\"No\",\"v_caption\":\"%3\",\"v_width\":\"50\","
               "\"v_headAlign\":\"4\",\"v_dataAlign\":\"1\",\"v_precision\":\"-1\",\"v_sum\":\"0\"},"
               "{\"v_field\":\"Amount\",\"v_caption\":\"%4\",\"v_width\":\"50\",\"v_headAlign\":\"4\","
               "\"v_dataAlign\":\"7\",\"v_precision\":\"2\",\"v_sum\":\"1\"}]}]}")
        .arg(QString::fromUtf8(kTitle), QString::fromUtf8(kNote), QString::fromUtf8(kHeads[0]),
             QString::fromUtf8(kHeads[1]), QString::fromUtf8(kSubtotal), QString::fromUtf8(kTotal),
             QString::fromUtf8(kKaiNote), QString::fromUtf8(kArialNote));
}
// The first column of the Chinese document's rows.
const char* const kGoods[] = {"青菜面包", "金枪鱼面", "页岩烤饼"};

// Runs a poppler tool on a file; its standard output, as the tool wrote it.
QString popplerOutput(const QString& tool, const QStringList& args)
{
    QProcess proc;
    proc.start(tool, args);
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
        return {};
    return QString::fromUtf8(proc.readAllStandardOutput());
}

std::u16string u16(const QString& s) { return s.toStdU16String(); }

using testsupport::onModal;

template <typename W>
W* child(QWidget& w, const char* name)
{
    return w.findChild<W*>(QLatin1String(name));
}

bool near(double a, double b) { return std::abs(a - b) <= 1.0; }

} // namespace

class PrintCupsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before anything in this process asks the print system.
        const QHash<QString, QByteArray> models{
            {kLabel, namedSizesModel({{"L100x40", "283.46", "113.39"}})},
            {kA4, namedSizesModel({{"A4", "595.28", "841.89"}})},
            {kRaw, QByteArray()},
        };
        if (!cups_.start({kFirst, kSecond, kLabel, kA4, kRaw}, models))
            QSKIP(qPrintable(QStringLiteral("no print scheduler can run on this machine: ") + cups_.errorText()));
        testsupport::pinFont();
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path());
        lib_.setFileName(testsupport::binDir() + QStringLiteral("/libcorlith.so"));
        QVERIFY2(lib_.load(), qPrintable(lib_.errorString()));
    }
    void init()
    {
        QFile::remove(corlith::SettingsFilePath());
        QVERIFY(cups_.waitIdle());
        cups_.clearOutput();
    }
    void cleanupTestCase()
    {
        lib_.unload();
        cups_.stop();
    }

    void directPrintGoesToTheStoredQueue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("queue");
        QTest::addRow("second queue") << kSecond << kSecond;
        QTest::addRow("removed queue: the default") << "velmora-removed" << kFirst;
        QTest::addRow("nothing stored: the default") << "" << kFirst;
    }
    void directPrintGoesToTheStoredQueue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, queue);
        if (!stored.isEmpty())
            QVERIFY(corlith::WriteSetting(corlith::kPrintSection, corlith::kDefaultPrintKey, stored));
        printDocument(documentTemplate(210, 297), 16, 0);
        const testsupport::PdfInfo info = printedOn(queue);
        QCOMPARE(info.pages, 3);
        QVERIFY2(near(info.pointSize.width(), 595.28) && near(info.pointSize.height(), 841.89),
                 qPrintable(QStringLiteral("%1 x %2").arg(info.pointSize.width()).arg(info.pointSize.height())));
        QVERIFY(!QFile::exists(cups_.outputFile(queue == kFirst ? kSecond : kFirst)));
        // The table's left rule lies 10 mm from the paper's edge (the queue prints to the edge).
        const QImage page = lookAt(cups_.outputFile(queue), 3, QStringLiteral("cups-direct-page3"));
        const int y = qRound(30 * 100 / 25.4);
        int rule = -1;
        for (int x = 0; x < page.width() && rule < 0; ++x)
            if (qGray(page.pixel(x, y)) < 128)
                rule = x;
        QVERIFY2(std::abs(rule - 10 * 100 / 25.4) <= 2, qPrintable(QString::number(rule)));
    }

    void customPaperIsTheScenesSize()
    {
        printDocument(documentTemplate(100, 50), 16, 0);
        const testsupport::PdfInfo info = printedOn(kFirst);
        QCOMPARE(info.pages, 3);
        // The print system rounds custom sizes to whole points.
        QVERIFY2(near(info.pointSize.width(), 283.46) && near(info.pointSize.height(), 141.73),
                 qPrintable(QStringLiteral("%1 x %2").arg(info.pointSize.width()).arg(info.pointSize.height())));
    }

    // Paper is taken or refused alike by page setup, the print dialog and printing without it, as
    // the print system sees the printer's sizes: in whole points. A taken paper is printed.
    void paperIsTakenWhenThePrinterHasIt_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("largest");  // empty: the paper is taken
        QTest::addRow("label printer, its own label") << kLabel << 100 << 40 << "";
        QTest::addRow("label printer, a wider label") << kLabel << 101 << 40 << "99.8×39.9";
        QTest::addRow("A4 alone, A4") << kA4 << 210 << 297 << "";
        QTest::addRow("A4 alone, A4 across") << kA4 << 297 << 210 << "";
        QTest::addRow("A4 alone, A3") << kA4 << 297 << 420 << "210×297";
        QTest::addRow("custom sizes, a label") << kFirst << 100 << 40 << "";
        QTest::addRow("custom sizes, the largest") << kFirst << 1058 << 1058 << "";
        QTest::addRow("custom sizes, too long") << kFirst << 100 << 1100 << "1058.3×1058.3";
        QTest::addRow("no model, a label") << kRaw << 100 << 40 << "";
    }
    void paperIsTakenWhenThePrinterHasIt()
    {
        QFETCH(QString, queue);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, largest);
        const bool taken = largest.isEmpty();
        const QString refusal = QString::fromUtf8("纸张%1×%2毫米比打印机“%3”能用的最大纸张%4毫米还大，请改小纸张或者选择其他打印机。")
                                    .arg(width).arg(height).arg(queue, largest);
        const QStringList expected = taken ? QStringList() : QStringList{refusal};

        // Page setup: the printer and the paper chosen, then 确定.
        {
            MessageAnswerer answers;
            bool closed = false;
            onModal("FrmPageSetup", [&](QWidget& setup) {
                auto* printers = child<QComboBox>(setup, "CmbPrintName");
                printers->setCurrentIndex(printers->findText(queue));
                child<QLineEdit>(setup, "EdtPaperWidth")->setText(QString::number(width));
                child<QLineEdit>(setup, "EdtPaperHeight")->setText(QString::number(height));
                child<QPushButton>(setup, "BtnOk")->click();
                closed = !setup.isVisible();
                if (!closed)
                    child<QPushButton>(setup, "BtnCancel")->click();
            });
            corlith::TprintScene scene(QStringLiteral("m"), 210, 297);
            bool defaultWay = true;
            QCOMPARE(corlith::RunPageSetup(nullptr, scene, defaultWay), taken);
            QCOMPARE(closed, taken);
            QCOMPARE(answers.texts, expected);
            if (taken)
                QCOMPARE(QSizeF(scene.Width, scene.Height), QSizeF(width, height));
        }
        // The print dialog.
        {
            MessageAnswerer answers;
            onModal("FrmPrint", [&](QWidget& dialog) {
                auto* printers = child<QComboBox>(dialog, "CmbPrintName");
                printers->setCurrentIndex(printers->findText(queue));
                child<QPushButton>(dialog, "BtnOk")->click();
                if (dialog.isVisible())
                    child<QPushButton>(dialog, "BtnCancel")->click();
            });
            const int jobs = cups_.completedJobs(queue);
            printDocument(labelTemplate(width, height), 1, 1);
            QCOMPARE(answers.texts, expected);
            checkPrinted(queue, taken, width, height, jobs);
        }
        // Without the dialog, on the printer of the settings file.
        {
            MessageAnswerer answers;
            QVERIFY(corlith::WriteSetting(corlith::kPrintSection, corlith::kDefaultPrintKey, queue));
            const int jobs = cups_.completedJobs(queue);
            printDocument(labelTemplate(width, height), 1, 0);
            QCOMPARE(answers.texts, expected);
            checkPrinted(queue, taken, width, height, jobs);
        }
    }

    void theDialogsChoicesDecideWhatIsPrinted_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("pages");
        QTest::addRow("every page") << "RdoAll" << "" << "" << 0 << 3;
        QTest::addRow("odd pages") << "RdoAll" << "" << "" << 1 << 2;
        QTest::addRow("pages 2 to 3") << "RdoGroup" << "2" << "3" << 0 << 2;
        QTest::addRow("even pages of 2 to 3") << "RdoGroup" << "2" << "3" << 2 << 1;
    }
    void theDialogsChoicesDecideWhatIsPrinted()
    {
        QFETCH(QString, range);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, content);
        QFETCH(int, pages);
        QString preselected;
        onModal("FrmPrint", [&](QWidget& dialog) {
            auto* printers = child<QComboBox>(dialog, "CmbPrintName");
            preselected = printers->currentText();
            printers->setCurrentIndex(printers->findText(kSecond));
            child<QRadioButton>(dialog, range.toLatin1().constData())->setChecked(true);
            if (!from.isEmpty()) {
                child<QLineEdit>(dialog, "EdtFrom")->setText(from);
                child<QLineEdit>(dialog, "EdtTo")->setText(to);
            }
            child<QComboBox>(dialog, "CmbPrint")->setCurrentIndex(content);
            child<QSpinBox>(dialog, "EdtScale")->setValue(50);
            child<QPushButton>(dialog, "BtnOk")->click();
        });
        printDocument(documentTemplate(210, 297), 16, 1);
        QCOMPARE(preselected, kFirst);
        QCOMPARE(printedOn(kSecond).pages, pages);
        QVERIFY(!QFile::exists(cups_.outputFile(kFirst)));
    }

    void cancelledDialogPrintsNothing()
    {
        onModal("FrmPrint", [](QWidget& dialog) { child<QPushButton>(dialog, "BtnCancel")->click(); });
        printDocument(documentTemplate(210, 297), 3, 1);
        QVERIFY(cups_.waitIdle());
        QVERIFY(!QFile::exists(cups_.outputFile(kFirst)));
        QVERIFY(!QFile::exists(cups_.outputFile(kSecond)));
    }

    // What reaches the queue is in Simplified Chinese faces only, bold where the template says so,
    // and its text layer reads the characters printed: searching or copying a printed or mailed
    // document finds 青, not the radical ⻘ that shares its glyph in some faces.
    void chineseTextsReachThePaperInTheirFacesAndReadBackAsPrinted()
    {
        printDocument(chineseTemplate(), 3, 0, [](int r) { return QString::fromUtf8(kGoods[(r - 1) % 3]); });
        QCOMPARE(printedOn(kFirst).pages, 1);
        const QString pdf = cups_.outputFile(kFirst);
        lookAt(pdf, 1, QStringLiteral("cups-chinese-page1"));

        const QString fonts = popplerOutput(QStringLiteral("pdffonts"), {pdf});
        QStringList faces;
        for (const QString& line : fonts.split(QLatin1Char('\n')).mid(2))
            if (!line.trimmed().isEmpty())
                faces << line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1);
        QVERIFY2(!faces.isEmpty(), qPrintable(fonts));
        for (const QString& face : faces)
            QVERIFY2(!face.contains(QRegularExpression(QStringLiteral("(jp|kr|tc|hk|JP|KR|TC|HK)(-|$)"))), qPrintable(fonts));
        QVERIFY2(faces.contains(QStringLiteral("VelmoraHeiSC-Bold")), qPrintable(fonts));
        QVERIFY2(faces.contains(QStringLiteral("VelmoraSongSC-Regular")), qPrintable(fonts));
        QVERIFY2(faces.contains(QStringLiteral("VelmoraKaiSC-Regular")), qPrintable(fonts));
        QVERIFY2(faces.contains(QStringLiteral("LiberationSans")), qPrintable(fonts));

        // Read as it is: no folding of look-alike characters.
        const QString text = popplerOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QStringList printed{QString::fromUtf8(kTitle), QString::fromUtf8(kNote), QString::fromUtf8(kKaiNote),
                            QString::fromUtf8(kArialNote), QString::fromUtf8(kHeads[0]),
                            QString::fromUtf8(kHeads[1]), QString::fromUtf8(kSubtotal), QString::fromUtf8(kTotal)};
        for (const char* goods : kGoods)
            printed << QString::fromUtf8(goods);
        printed << corlith::MoneyToChinese(1.5 + 2.5 + 3.5);  // the amounts in capitals
        for (const QString& expected : printed)
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF,
                     qPrintable(QStringLiteral("U+%1 in:\n").arg(c.unicode(), 4, 16, QLatin1Char('0')) + text));
    }

    void printerChosenInPageSetupIsUsedAndPreselected()
    {
        onModal("FrmPageSetup", [](QWidget& setup) {
            auto* printers = child<QComboBox>(setup, "CmbPrintName");
            printers->setCurrentIndex(printers->findText(kSecond));
            child<QPushButton>(setup, "BtnOk")->click();
        });
        corlith::TprintScene scene(QStringLiteral("m"), 210, 297);
        bool defaultWay = true;
        QVERIFY(corlith::RunPageSetup(nullptr, scene, defaultWay));

        printDocument(documentTemplate(210, 297), 16, 0);
        QCOMPARE(printedOn(kSecond).pages, 3);

        QString preselected;
        onModal("FrmPrint", [&](QWidget& dialog) {
            preselected = child<QComboBox>(dialog, "CmbPrintName")->currentText();
            child<QPushButton>(dialog, "BtnCancel")->click();
        });
        printDocument(documentTemplate(210, 297), 3, 1);
        QCOMPARE(preselected, kSecond);
    }

private:
    // SetInit, the line items "items" (No, Amount) with n rows, ShowPrint. The first column holds
    // the row's number unless `firstColumn` gives it.
    void printDocument(const QString& templateJson, int rows, int showDialog,
                       const std::function<QString(int)>& firstColumn = {})
    {
        const auto setInit = reinterpret_cast<CorlithSetInitFn>(lib_.resolve("SetInit"));
        const auto addGrid = reinterpret_cast<CorlithAddGridFn>(lib_.resolve("AddGrid"));
        const auto setCell = reinterpret_cast<CorlithSetGridCellsFn>(lib_.resolve("SetGridCells"));
        const auto showPrint = reinterpret_cast<CorlithShowPrintFn>(lib_.resolve("ShowPrint"));
        QVERIFY(setInit && addGrid && setCell && showPrint);
        const std::u16string module = u16(QStringLiteral("m")), json = u16(templateJson), items = u"items";
        setInit(0, module.c_str(), json.c_str(), nullptr, nullptr);
        addGrid(items.c_str(), rows + 1, 2);
        setCell(items.c_str(), 0, 0, u"No");
        setCell(items.c_str(), 1, 0, u"Amount");
        for (int r = 1; r <= rows; ++r) {
            const std::u16string no = u16(firstColumn ? firstColumn(r) : QString::number(r)), amount = u16(QString::number(r) + ".5");
            setCell(items.c_str(), 0, r, no.c_str());
            setCell(items.c_str(), 1, r, amount.c_str());
        }
        showPrint(showDialog);
    }

    // One more job done on the queue than `jobsBefore`, its page on paper of the given size in
    // millimetres either way round (the print system keeps whole points), when `printed`; nothing
    // on any queue otherwise. A queue with no model hands its jobs to no file. Files are removed.
    void checkPrinted(const QString& queue, bool printed, int width, int height, int jobsBefore)
    {
        QVERIFY(cups_.waitIdle());
        QCOMPARE(cups_.completedJobs(queue), jobsBefore + (printed ? 1 : 0));
        if (!printed) {
            for (const QString& q : {kFirst, kSecond, kLabel, kA4, kRaw})
                QVERIFY2(!QFile::exists(cups_.outputFile(q)), qPrintable(q));
            return;
        }
        if (queue == kRaw)
            return;
        const testsupport::PdfInfo info = printedOn(queue);
        QCOMPARE(info.pages, 1);
        const QSizeF points = QSizeF(width, height) * 72 / 25.4;
        const QSizeF paper = info.pointSize;
        QVERIFY2((near(paper.width(), points.width()) && near(paper.height(), points.height())) ||
                     (near(paper.height(), points.width()) && near(paper.width(), points.height())),
                 qPrintable(QStringLiteral("%1 x %2").arg(paper.width()).arg(paper.height())));
        cups_.clearOutput();
    }

    // Waits for the print system and reads the queue's file.
    testsupport::PdfInfo printedOn(const QString& queue)
    {
        if (!cups_.waitIdle())
            return {};
        return testsupport::readPdfInfo(cups_.outputFile(queue));
    }

    // A page at 100 dpi, copied for a developer to look at when pictures are wanted; null when blank.
    QImage lookAt(const QString& pdf, int page, const QString& name)
    {
        const QString png = testsupport::renderPdfPage(pdf, page, 100, dir_.filePath(name));
        const QImage image(png);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        if (dark < 100)
            qWarning("page %d of %s is blank", page, qPrintable(pdf));
        if (const QString shots = qEnvironmentVariable("VELMORA_SHOTS"); !shots.isEmpty()) {
            QFile::remove(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
            QFile::copy(png, shots + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return dark < 100 ? QImage() : image;
    }

    testsupport::CupsScheduler cups_;
    QTemporaryDir dir_;
    QLibrary lib_;
};

QTEST_MAIN(PrintCupsTest)
#include "test_print_cups.moc"
