// Print jobs on a recording printer: which pages are drawn, where new pages start, the paper and
// printer asked for, through PrintPages, the print dialog and printing without it.
#include "frmpreview.h"
#include "frmprint.h"
#include "messages.h"
#include "printrecorder.h"
#include "previewtexts.h"
#include "printtexts.h"
#include "scenefixture.h"
#include "settings.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <utility>

using namespace corlith;

namespace {

// Turns the UTF-8 text constants into QString so they can be compared with the messages collected
// from the code under test.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Builds the expected refusal text for a bad page range. A count of 5 gives the start text, "1",
// the dash text, "5" and the end text.
QString rangeMessage(int count)
{
    return u8(printtexts::kRangeMessageStart) + "1" + u8(printtexts::kRangeMessageDash) + QString::number(count) +
           u8(printtexts::kRangeMessageEnd);
}

// One label a page and one item row a label: n rows make n pages.
std::unique_ptr<TprintScene> pagedScene(int pages)
{
    // The item rows are added before the scene is built. init clears GridList before each test.
    fixture::addItems(pages);
    auto scene = fixture::newScene();
    // The data text is bound to the "Name" field and placed at 10,10 with a size of 60×10, so each
    // row fills one label and therefore one page.
    TptText* name = fixture::addText(*scene, tsData, QStringLiteral("Name"), 1);
    fixture::place(*name, 10, 10, 60, 10);
    return scene;
}

// Runs `act` on the print dialog once it is up (it is modal, so the caller is blocked in exec).
void onPrintDialog(std::function<void(TFrmPrint&)> act)
{
    // The timer polls every 20 ms because the dialog appears only once the caller has entered
    // exec. Ticks before a visible TFrmPrint is the active modal widget do nothing. The timer is
    // stopped before act runs because act may spin the event loop, for example in
    // qWaitForWindowActive; a still-running timer would then call act again. It has no parent, so
    // deleteLater frees it.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = dynamic_cast<TFrmPrint*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// A plain lookup of a named child control by object name and type.
template <typename W>
W* child(QWidget& w, const char* name)
{
    return w.findChild<W*>(QLatin1String(name));
}

} // namespace

class PrintPagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::pinFont();
        QVERIFY(dir_.isValid());
        // The settings file lives in the current folder.
        QDir::setCurrent(dir_.path());
    }
    // Both the item list and the stored printer are reset, so each test builds its own pages and
    // starts without a settings file.
    void init()
    {
        GridList().Clear();
        QFile::remove(SettingsFilePath());
    }

    // from and to are 1-based page numbers, and 0 to 0 means every page. A first page of 0 starts
    // at 1, and a range past page 5 is cut at 5. content 1 keeps odd pages and 2 keeps even pages.
    // The events show "begin", each page drawn, "new" between pages and "end". An empty list means
    // no job was started at all.
    void printPagesCases_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("events");
        QTest::addRow("odd pages") << 0 << 0 << 1 << "begin 1 new 3 new 5 end";
        QTest::addRow("even pages of 2 to 3") << 2 << 3 << 2 << "begin 2 end";
        QTest::addRow("every page") << 0 << 0 << 0 << "begin 1 new 2 new 3 new 4 new 5 end";
        QTest::addRow("range past the last page is cut") << 4 << 9 << 0 << "begin 4 new 5 end";
        QTest::addRow("first page 0 starts at 1") << 0 << 2 << 0 << "begin 1 new 2 end";
        QTest::addRow("range ending before it starts: no job") << 3 << 2 << 0 << "";
        QTest::addRow("odd pages of 2 to 2: no job") << 2 << 2 << 1 << "";
    }
    void printPagesCases()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, content);
        QFETCH(QString, events);
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = pagedScene(5);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        QCOMPARE(preview.PageCount(), 5);
        // The arguments are from, to, the printer name (empty here), the scale in percent, the
        // content choice and the number of copies.
        preview.PrintPages(from, to, QString(), 100, content, 1);
        QCOMPARE(printer.Events.join(' '), events);
        QCOMPARE(printer.jobs, events.isEmpty() ? 0 : 1);
    }

    // Unlike PrintPages, the dialog refuses a first page of 0, a range ending before it starts, a
    // page past 5 and empty boxes, each with the 1–5 range message. Copies must lie in 1..100 and
    // scale in 10..500. A selection left with no page gives kNoPages, for example content 1 (odd
    // only) on the current page 4.
    void dialogCases_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("content");
        // What the user leaves in the copies and scale boxes.
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("message");
        const QString all = "begin 1 new 2 new 3 new 4 new 5 end";
        const QString copies = u8(printtexts::kCopiesRange).arg(1).arg(100);
        const QString scale = u8(printtexts::kScaleRange).arg(10).arg(500);
        QTest::addRow("range 3 to 2") << "RdoGroup" << "3" << "2" << 0 << "1" << "100" << "" << rangeMessage(5);
        QTest::addRow("range 0 to 2") << "RdoGroup" << "0" << "2" << 0 << "1" << "100" << "" << rangeMessage(5);
        QTest::addRow("range 2 to 6") << "RdoGroup" << "2" << "6" << 0 << "1" << "100" << "" << rangeMessage(5);
        QTest::addRow("empty range boxes") << "RdoGroup" << "" << "" << 0 << "1" << "100" << "" << rangeMessage(5);
        QTest::addRow("current page 4") << "RdoCur" << "" << "" << 0 << "1" << "100" << "begin 4 end" << "";
        QTest::addRow("even pages of 2 to 3") << "RdoGroup" << "2" << "3" << 2 << "1" << "100" << "begin 2 end" << "";
        QTest::addRow("all, odd pages") << "RdoAll" << "" << "" << 1 << "1" << "100" << "begin 1 new 3 new 5 end" << "";
        QTest::addRow("odd pages of 2 to 2") << "RdoGroup" << "2" << "2" << 1 << "1" << "100" << "" << u8(printtexts::kNoPages);
        QTest::addRow("even pages of the current page 4") << "RdoCur" << "" << "" << 1 << "1" << "100" << "" << u8(printtexts::kNoPages);
        QTest::addRow("scale left at 5") << "RdoAll" << "" << "" << 0 << "1" << "5" << "" << scale;
        QTest::addRow("scale 600") << "RdoAll" << "" << "" << 0 << "1" << "600" << "" << scale;
        QTest::addRow("scale emptied") << "RdoAll" << "" << "" << 0 << "1" << "" << "" << scale;
        QTest::addRow("copies 0") << "RdoAll" << "" << "" << 0 << "0" << "100" << "" << copies;
        QTest::addRow("copies 101") << "RdoAll" << "" << "" << 0 << "101" << "100" << "" << copies;
        QTest::addRow("scale 55, 2 copies") << "RdoAll" << "" << "" << 0 << "2" << "55" << all << "";
    }
    void dialogCases()
    {
        QFETCH(QString, range);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, content);
        QFETCH(QString, copies);
        QFETCH(QString, scale);
        QFETCH(QString, events);
        QFETCH(QString, message);
        const bool refused = !message.isEmpty();
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        auto scene = pagedScene(5);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        // Page 4 becomes the current page, the one RdoCur prints.
        preview.SetPageIndex(4);

        bool stayedOpen = false;
        onPrintDialog([&](TFrmPrint& dialog) {
            child<QRadioButton>(dialog, range.toLatin1().constData())->setChecked(true);
            if (range == "RdoGroup") {
                child<QLineEdit>(dialog, "EdtFrom")->setText(from);
                child<QLineEdit>(dialog, "EdtTo")->setText(to);
            }
            child<QComboBox>(dialog, "CmbPrint")->setCurrentIndex(content);
            // Typed as a user types, then confirmed with the mouse: the box loses the focus first.
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // Each spin box is focused, cleared and then typed into. The value it commits on
            // losing focus is what OK checks, including an emptied scale box.
            for (auto [name, typed] : {std::pair{"EdtCopies", copies}, std::pair{"EdtScale", scale}}) {
                auto* box = child<QSpinBox>(dialog, name);
                box->setFocus();
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                QTest::keyClicks(box, typed);
            }
            QTest::mouseClick(child<QPushButton>(dialog, "BtnOk"), Qt::LeftButton);
            // A refused OK leaves the dialog visible. Cancel then closes it so the print started
            // by the button can return.
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                child<QPushButton>(dialog, "BtnCancel")->click();
        });
        // The handler is already polling when btn7 is clicked. That click opens the print dialog
        // from the preview and blocks until the dialog closes.
        QTest::mouseClick(preview.findChild<QPushButton*>(QStringLiteral("btn7")), Qt::LeftButton);
        QCOMPARE(stayedOpen, refused);
        QCOMPARE(messages, refused ? QStringList{message} : QStringList{});
        QCOMPARE(printer.Events.join(' '), events);
        if (!refused)
            QCOMPARE(printer.Paper.Copies, copies.toInt());
    }

    // The printer takes paper up to 330 x 483 mm, either way round.
    void paperThePrinterCannotTakeIsRefused_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("refused");
        // Every size is tried both with and without the dialog. 483×330 fits once turned, while
        // 330×484 is one millimetre too high either way.
        for (bool dialog : {false, true}) {
            const char* path = dialog ? "through the dialog" : "without the dialog";
            QTest::addRow("99999 mm square, %s", path) << dialog << 99999.0 << 99999.0 << true;
            QTest::addRow("A3, %s", path) << dialog << 297.0 << 420.0 << false;
            QTest::addRow("the largest on its side, %s", path) << dialog << 483.0 << 330.0 << false;
            QTest::addRow("a millimetre too high, %s", path) << dialog << 330.0 << 484.0 << true;
        }
    }
    void paperThePrinterCannotTakeIsRefused()
    {
        QFETCH(bool, dialog);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, refused);
        fixture::PrintRecorder printer;
        printer.Largest = QSizeF(330, 483);
        ScopedPrinterObject use(printer);
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        auto scene = pagedScene(2);
        scene->Width = width;
        scene->Height = height;
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        bool stayedOpen = false;
        if (dialog)
            onPrintDialog([&](TFrmPrint& shown) {
                child<QPushButton>(shown, "BtnOk")->click();
                stayedOpen = shown.isVisible();
                if (stayedOpen)
                    shown.reject();
            });
        // The second argument decides whether the print dialog is shown first, as the other tests
        // here also use it.
        preview.BeginPrint(false, dialog);
        QCOMPARE(printer.jobs, refused ? 0 : 1);
        // Without the dialog a refusal is only a message. With it, the dialog also stays open
        // until the handler rejects it.
        QCOMPARE(stayedOpen, dialog && refused);
        QCOMPARE(messages.size(), refused ? 1 : 0);
        // The refusal names the largest size the printer takes, 330×483, and the printer, "first".
        if (refused)
            QVERIFY2(messages.first().contains(QStringLiteral("330×483")) &&
                         messages.first().contains(QStringLiteral("first")),
                     qPrintable(messages.first()));
    }

    void dialogChoicesReachTheJob()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = pagedScene(2);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        onPrintDialog([&](TFrmPrint& dialog) {
            child<QComboBox>(dialog, "CmbPrintName")->setCurrentIndex(1);
            child<QSpinBox>(dialog, "EdtCopies")->setValue(3);
            child<QSpinBox>(dialog, "EdtScale")->setValue(50);
            child<QPushButton>(dialog, "BtnOk")->click();
        });
        preview.BeginPrint(false, true);
        // The printer, copies and scale chosen in the dialog reach the job. Both pages are still
        // drawn.
        QCOMPARE(printer.JobPrinter, QStringLiteral("second"));
        QCOMPARE(printer.Paper.Copies, 3);
        QCOMPARE(printer.Events.join(' '), QStringLiteral("begin 1 new 2 end"));

        // Cancelled: nothing printed.
        printer.Events.clear();
        onPrintDialog([&](TFrmPrint& dialog) { child<QPushButton>(dialog, "BtnCancel")->click(); });
        preview.BeginPrint(false, true);
        QVERIFY(printer.Events.isEmpty());
    }

    // Sizes are cut to whole tenths of a millimetre, not rounded: 100.06 gives 1000 and 50.09
    // gives 500. Landscape paper keeps width and height in portrait order, and the orientation
    // travels separately.
    void paperIsTheSceneSizeInTenthsOfAMillimetre_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("widthTenths");
        QTest::addColumn<int>("heightTenths");
        QTest::addRow("A4") << 210.0 << 297.0 << int(poPortrait) << 2100 << 2970;
        QTest::addRow("fractions dropped") << 100.06 << 50.09 << int(poPortrait) << 1000 << 500;
        QTest::addRow("landscape keeps the portrait size") << 148.0 << 210.0 << int(poLandscape) << 1480 << 2100;
    }
    void paperIsTheSceneSizeInTenthsOfAMillimetre()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, orientation);
        QFETCH(int, widthTenths);
        QFETCH(int, heightTenths);
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = pagedScene(1);
        scene->Width = width;
        scene->Height = height;
        scene->Orientation = TOrientation(orientation);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        // The last argument, 2 copies, must reach the paper settings.
        preview.PrintPages(0, 0, QString(), 100, 0, 2);
        QCOMPARE(printer.Paper.WidthTenths, widthTenths);
        QCOMPARE(printer.Paper.HeightTenths, heightTenths);
        QCOMPARE(int(printer.Paper.Orientation), orientation);
        QCOMPARE(printer.Paper.Copies, 2);
    }

    void withoutPrintersNothingIsPrinted()
    {
        // An empty list builds a recorder with no printers installed.
        fixture::PrintRecorder printer(QStringList{});
        ScopedPrinterObject use(printer);
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        auto scene = pagedScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());

        // Direct printing, PrintPages with a named printer and OK in the dialog with an empty
        // printer list each add one kNoPrinter message. That makes three in all, and no job.
        preview.BeginPrint(true, false);
        preview.PrintPages(0, 0, QStringLiteral("first"), 100, 0, 1);
        bool stayedOpen = false;
        int listed = -1;
        onPrintDialog([&](TFrmPrint& dialog) {
            listed = child<QComboBox>(dialog, "CmbPrintName")->count();
            child<QPushButton>(dialog, "BtnOk")->click();
            stayedOpen = dialog.isVisible();
            // OK was refused, so the dialog is closed here to let BeginPrint return.
            dialog.reject();
        });
        preview.BeginPrint(false, true);
        QCOMPARE(listed, 0);
        QVERIFY(stayedOpen);
        QCOMPARE(messages, QStringList(3, u8(printtexts::kNoPrinter)));
        QCOMPARE(printer.jobs, 0);
    }

    void directPrintingTakesThePrinterOfTheSettingsFile()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = pagedScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());

        // No settings file: the current printer, every page, one copy.
        preview.BeginPrint(true, false);
        QCOMPARE(printer.JobPrinter, QStringLiteral("first"));
        QCOMPARE(printer.Events.join(' '), QStringLiteral("begin 1 new 2 new 3 end"));
        QCOMPARE(printer.Paper.Copies, 1);

        // A stored printer that is installed replaces the current one for direct printing.
        QVERIFY(WriteSetting(kPrintSection, kDefaultPrintKey, QStringLiteral("second")));
        preview.BeginPrint(true, false);
        QCOMPARE(printer.JobPrinter, QStringLiteral("second"));

        // A printer no longer installed: the one chosen last stays.
        QVERIFY(WriteSetting(kPrintSection, kDefaultPrintKey, QStringLiteral("removed")));
        printer.Events.clear();
        preview.BeginPrint(true, false);
        QCOMPARE(printer.JobPrinter, QStringLiteral("second"));
        QCOMPARE(printer.Events.join(' '), QStringLiteral("begin 1 new 2 new 3 end"));
    }

    // Refuse makes the recorder fail at one step, and the events show how far the job got. A
    // refused begin records only "begin". A refused new page stops after "new". A refused end
    // still records every page. Each failure gives one kPrintFailed message.
    void aRefusedJobIsTold_data()
    {
        QTest::addColumn<int>("refuse");
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("told");
        using Step = fixture::PrintRecorder::Step;
        QTest::addRow("printed") << int(Step::None) << "begin 1 new 2 new 3 end" << false;
        QTest::addRow("job refused") << int(Step::Begin) << "begin" << true;
        QTest::addRow("second page refused") << int(Step::NewPage) << "begin 1 new end" << true;
        QTest::addRow("ending refused") << int(Step::End) << "begin 1 new 2 new 3 end" << true;
    }
    void aRefusedJobIsTold()
    {
        QFETCH(int, refuse);
        QFETCH(QString, events);
        QFETCH(bool, told);
        fixture::PrintRecorder printer;
        printer.Refuse = fixture::PrintRecorder::Step(refuse);
        ScopedPrinterObject use(printer);
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        auto scene = pagedScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        preview.PrintPages(0, 0, QString(), 100, 0, 1);
        QCOMPARE(printer.Events.join(' '), events);
        QCOMPARE(messages, told ? QStringList{u8(previewtexts::kPrintFailed)} : QStringList{});
        // The page view must be visible again within the preview after printing, whether the job
        // succeeded or failed.
        QVERIFY(preview.findChild<QWidget*>(QStringLiteral("PntBx"))->isVisibleTo(&preview));
    }

    void aFailingPageEndsTheJobAndShowsThePageAgain()
    {
        fixture::PrintRecorder printer;
        // Drawing page 2 throws, and PrintPages lets the runtime_error through. The job is still
        // ended, as the trailing "end" shows.
        printer.FailOnPage = 2;
        ScopedPrinterObject use(printer);
        auto scene = pagedScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        auto* paintBox = preview.findChild<QWidget*>(QStringLiteral("PntBx"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, preview.PrintPages(0, 0, QString(), 100, 0, 1));
        QCOMPARE(printer.Events.join(' '), QStringLiteral("begin 1 new 2 end"));
        QVERIFY(paintBox->isVisibleTo(&preview));

        // Through the button the failure stays inside the window.
        printer.Events.clear();
        // Started from btn7, the same failure is caught inside the preview: the click returns
        // normally, with the same events and the page view shown again.
        onPrintDialog([&](TFrmPrint& dialog) { child<QPushButton>(dialog, "BtnOk")->click(); });
        QTest::mouseClick(preview.findChild<QPushButton*>(QStringLiteral("btn7")), Qt::LeftButton);
        QCOMPARE(printer.Events.join(' '), QStringLiteral("begin 1 new 2 end"));
        QVERIFY(paintBox->isVisibleTo(&preview));
    }

    void halfScaleDrawsFromTheCornerAtHalfSize()
    {
        // A framed box 20 mm from the page's corner: at 50 % its frame lies 10 mm from the corner.
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = fixture::newScene();
        scene->LeftMargin = 10;
        TptText* box = fixture::addText(*scene, tsConst, QString());
        fixture::place(*box, 10, 10, 20, 20);
        box->SetShowBorder(true);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        // Scans one row of the printed page at 300 dots per inch, for example 30 mm down is row
        // 354. It returns the first pixel darker than mid-grey, or -1 if the row has none.
        const auto firstDark = [&](double yMm) {
            const QImage& page = printer.Page;
            const int y = int(yMm * 300 / 25.4);
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    return x;
            return -1;
        };
        const double dotsPerMm = 300 / 25.4;
        preview.PrintPages(0, 0, QString(), 100, 0, 1);
        // At full scale the frame starts 10 mm margin + 10 mm offset = 20 mm from the corner,
        // about 236 dots. Half scale halves both that distance and the row scanned, giving 10 mm
        // at about 118 dots. A tolerance of 2 dots is allowed.
        QVERIFY(std::abs(firstDark(30) - 20 * dotsPerMm) <= 2);
        preview.PrintPages(0, 0, QString(), 50, 0, 1);
        QVERIFY(std::abs(firstDark(15) - 10 * dotsPerMm) <= 2);
    }

private:
    // The temporary folder becomes the working directory in initTestCase and is removed with the
    // test object.
    QTemporaryDir dir_;
};

QTEST_MAIN(PrintPagesTest)
#include "test_print_pages.moc"
