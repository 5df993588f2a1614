// The print dialog and page setup: their starting state, what the user's choices give back, the
// paper presets and label-sheet sizes, and the printer kept in the settings file between them.
#include "designtexts.h"
#include "frmdesignmain.h"
#include "frmpagesetup.h"
#include "frmprint.h"
#include "messages.h"
#include "printrecorder.h"
#include "printtexts.h"
#include "scenefixture.h"
#include "session.h"
#include "settings.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace corlith;

namespace {
// Turns the UTF-8 text constants (printtexts, designtexts) into QString, so they compare equal to
// window titles and combo entries.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Finds a named child control of type W. A missing name stops the whole run through qFatal, so
// callers never dereference a null pointer.
template <typename W>
W* child(QWidget& w, const char* name)
{
    W* found = w.findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QString text(QWidget& w, const char* edit) { return child<QLineEdit>(w, edit)->text(); }
// Selects the whole box first, so the typed value replaces the old text instead of being appended.
// keyClicks sends real key events, so the dialog's validators and edit handlers run as they would
// for a user.
void type(QWidget& w, const char* edit, const QString& value)
{
    auto* e = child<QLineEdit>(w, edit);
    e->selectAll();
    QTest::keyClicks(e, value);
}
using testsupport::onModal;
} // namespace

class PrintDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Fixes the font first so that dialog sizes and screenshots do not depend on the machine. The
    // working directory then moves into the temporary folder, so the settings file at
    // SettingsFilePath() is created there.
    void initTestCase()
    {
        testsupport::pinFont();
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    // Each test starts with no settings file, so a printer stored by one test cannot be
    // preselected in the next.
    void init() { QFile::remove(SettingsFilePath()); }

    // The caller's public fields, set before show(), decide the caption, the page range and the
    // scheme panel. For example, CountPages 7 makes EdtTo start at "7" while EdtFrom starts at
    // "1".
    void printDialogStartsFromTheCallersValues()
    {
        fixture::PrintRecorder printer;
        // For the rest of this scope the dialogs see the recording printer. It lists "first" and
        // then "second", and "first" is picked when nothing else is chosen.
        ScopedPrinterObject use(printer);
        TFrmPrint dialog;
        dialog.ModuleName = QStringLiteral("销售单");
        dialog.DefaultWayName = QStringLiteral("默认");
        dialog.CountPages = 7;
        dialog.show();
        // The caption is the print caption, then the module name, then "-[", the scheme name and
        // "]".
        QCOMPARE(dialog.windowTitle(), u8(printtexts::kPrintCaption) + "销售单-[默认]");
        // With SelectWay left false the scheme panel is hidden, and the dialog is 68 pixels
        // shorter than the 568×434 of the scheme variant further down.
        QCOMPARE(dialog.size(), QSize(568, 434 - 68));
        QVERIFY(!child<QWidget>(dialog, "PnlWay")->isVisible());
        QCOMPARE(text(dialog, "EdtFrom"), QStringLiteral("1"));
        QCOMPARE(text(dialog, "EdtTo"), QStringLiteral("7"));
        QCOMPARE(child<QSpinBox>(dialog, "EdtScale")->value(), 100);
        QCOMPARE(child<QSpinBox>(dialog, "EdtCopies")->value(), 1);
        QVERIFY(child<QRadioButton>(dialog, "RdoAll")->isChecked());
        auto* content = child<QComboBox>(dialog, "CmbPrint");
        // There are three content choices. The page tests use index 0 for every page, 1 for odd
        // pages only and 2 for even pages only.
        QCOMPARE(content->count(), 3);
        QCOMPARE(content->currentText(), u8(printtexts::kContentAll));
        QCOMPARE(child<QComboBox>(dialog, "CmbPrintName")->currentText(), QStringLiteral("first"));
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);

        // A radio button takes a click anywhere on its line, not only on its mark and caption.
        for (const char* name : {"RdoCur", "RdoGroup", "RdoAll"}) {
            auto* radio = child<QRadioButton>(dialog, name);
            // The click lands 8 pixels in from the right edge, well past the mark and caption, yet
            // it still has to check the button.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(radio->width() - 8, radio->height() / 2));
            QVERIFY2(radio->isChecked(), name);
        }
        // The page boxes take part only with the page range, and only digits.
        QVERIFY(!child<QLineEdit>(dialog, "EdtFrom")->isEnabled());
        // The checks before this line passed while RdoAll was checked, since the loop above ends
        // on it. Switching to the page range enables both page boxes.
        child<QRadioButton>(dialog, "RdoGroup")->click();
        QVERIFY(child<QLineEdit>(dialog, "EdtFrom")->isEnabled());
        QVERIFY(child<QLineEdit>(dialog, "EdtTo")->isEnabled());
        // The text goes in one keystroke at a time. The letter, the dash and the space are each
        // rejected, so only the digits "1" and "2" remain.
        type(dialog, "EdtFrom", QStringLiteral("1a-2 "));
        QCOMPARE(text(dialog, "EdtFrom"), QStringLiteral("12"));
        child<QRadioButton>(dialog, "RdoCur")->click();
        QVERIFY(!child<QLineEdit>(dialog, "EdtTo")->isEnabled());
        testsupport::saveShot(&dialog, QStringLiteral("FrmPrint"));

        // With SelectWay set, the scheme panel is shown and the dialog takes its full 568×434
        // size.
        TFrmPrint way;
        way.SelectWay = true;
        way.show();
        QCOMPARE(way.size(), QSize(568, 434));
        // No scheme name: the brackets stay, empty.
        QCOMPARE(way.windowTitle(), u8(printtexts::kPrintCaption) + "-[]");
        QVERIFY(child<QWidget>(way, "PnlWay")->isVisible());
        testsupport::saveShot(&way, QStringLiteral("FrmPrint-way"));
    }

    // Each row gives the printer the recorder reports as already chosen ("" means none), the name
    // written to the settings file ("" means no file) and the printer expected in the combo. The
    // last row stores a printer that is not installed, and the current "second" is still selected.
    void printDialogPreselectsTheCurrentThenTheStoredPrinter_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::addRow("system default") << "" << "" << "first";
        QTest::addRow("chosen earlier") << "second" << "" << "second";
        QTest::addRow("stored printer") << "" << "second" << "second";
        QTest::addRow("stored printer removed") << "second" << "removed" << "second";
    }
    void printDialogPreselectsTheCurrentThenTheStoredPrinter()
    {
        QFETCH(QString, current);
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        fixture::PrintRecorder printer;
        printer.Select(current);
        ScopedPrinterObject use(printer);
        // An empty stored name writes nothing, and init has already removed the file, so the
        // dialog finds no stored printer.
        if (!stored.isEmpty())
            QVERIFY(WriteSetting(kPrintSection, kDefaultPrintKey, stored));
        TFrmPrint dialog;
        dialog.show();
        QCOMPARE(child<QComboBox>(dialog, "CmbPrintName")->currentText(), selected);
    }

    // The results are read back from the dialog's public fields after OK. The dialog is shown
    // three times to cover the three page-range choices.
    void printDialogGivesBackTheChoices()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        TFrmPrint dialog;
        dialog.CountPages = 5;
        dialog.CurPage = 3;
        dialog.show();
        child<QComboBox>(dialog, "CmbPrintName")->setCurrentIndex(1);
        // Copies 100 and scale 500 are the upper bounds: the page tests expect the range messages
        // 1–100 and 10–500. Both values must come back unchanged.
        child<QSpinBox>(dialog, "EdtCopies")->setValue(100);
        child<QSpinBox>(dialog, "EdtScale")->setValue(500);
        child<QComboBox>(dialog, "CmbPrint")->setCurrentIndex(2);
        child<QPushButton>(dialog, "BtnOk")->click();
        QCOMPARE(dialog.ReturnState, 1);
        // With RdoAll checked both page fields come back as 0. PrintPages in the page tests reads
        // 0 to 0 as every page.
        QCOMPARE(dialog.FromPage, 0);
        QCOMPARE(dialog.ToPage, 0);
        QCOMPARE(dialog.Copies, 100);
        QCOMPARE(dialog.Scale, 500.0);
        QCOMPARE(dialog.Content, 2);
        QCOMPARE(dialog.PrintName, QStringLiteral("second"));

        // Showing the dialog again resets ReturnState to 0, so each showing starts unconfirmed.
        dialog.show();
        QCOMPARE(dialog.ReturnState, 0);
        child<QRadioButton>(dialog, "RdoCur")->click();
        child<QPushButton>(dialog, "BtnOk")->click();
        // The current page sets both ends of the range to CurPage, which is 3 here.
        QCOMPARE(dialog.FromPage, 3);
        QCOMPARE(dialog.ToPage, 3);

        dialog.show();
        child<QRadioButton>(dialog, "RdoGroup")->click();
        type(dialog, "EdtFrom", QStringLiteral("2"));
        type(dialog, "EdtTo", QStringLiteral("5"));
        child<QPushButton>(dialog, "BtnOk")->click();
        QCOMPARE(dialog.FromPage, 2);
        QCOMPARE(dialog.ToPage, 5);
        QCOMPARE(dialog.ReturnState, 1);
    }

    // Columns give a paper width and height in mm and the expected preset index, where 0 means no
    // preset matched. A4 turned to 297×210 does not match, and neither do 211 or 210.01 wide. The
    // match needs the exact size in the listed order, with no tolerance.
    void paperPresetsAreFoundByExactSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("index");
        QTest::addRow("A5") << 148.0 << 210.0 << 1;
        QTest::addRow("A4") << 210.0 << 297.0 << 2;
        QTest::addRow("8开") << 260.0 << 368.0 << 8;
        QTest::addRow("A4 on its side") << 297.0 << 210.0 << 0;
        QTest::addRow("211 wide") << 211.0 << 297.0 << 0;
        QTest::addRow("A4 plus a fraction") << 210.01 << 297.0 << 0;
    }
    void paperPresetsAreFoundByExactSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, index);
        QCOMPARE(TFrmPageSetup::FindPaperPreset(width, height), index);
    }

    // The scene from newScene is A4 sized, 210 wide, so the paper combo opens on the A4 preset.
    // SetInit's third argument sets the starting state of ChkDefaultWay: false here leaves it
    // unchecked.
    void pageSetupShowsTheSceneAndFollowsThePresets()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = fixture::newScene();
        scene->LeftMargin = 12.5;
        scene->LbWidth = 50;
        scene->LbHeight = 30;
        TFrmPageSetup dialog;
        dialog.SetInit(scene.get(), true, false);
        dialog.show();
        auto* paper = child<QComboBox>(dialog, "CmbPaper");
        // Nine entries: the index-0 entry that FindPaperPreset returns for no match, and eight
        // sizes.
        QCOMPARE(paper->count(), 9);
        QCOMPARE(paper->currentText(), QStringLiteral("A4 210×297 mm"));
        // Sizes are shown with two decimals, so 12.5 appears as "12.50".
        QCOMPARE(text(dialog, "EdtPaperWidth"), QStringLiteral("210.00"));
        QCOMPARE(text(dialog, "EdtLeftMargin"), QStringLiteral("12.50"));
        // The label size shown is the scene's, not the paper's.
        QCOMPARE(text(dialog, "EdtWidth"), QStringLiteral("50.00"));
        QCOMPARE(text(dialog, "EdtHeight"), QStringLiteral("30.00"));
        QCOMPARE(text(dialog, "EdtColCount"), QStringLiteral("1"));
        QVERIFY(!child<QCheckBox>(dialog, "ChkDefaultWay")->isChecked());
        QCOMPARE(child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
        testsupport::saveShot(&dialog, QStringLiteral("FrmPageSetup-page"));
        child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        testsupport::saveShot(&dialog, QStringLiteral("FrmPageSetup-labels"));
        child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);

        for (const char* name : {"RadLandscape", "RadPortrait"}) {
            auto* radio = child<QRadioButton>(dialog, name);
            // The click is 4 pixels from the right edge of each orientation button, far from its
            // mark.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(radio->width() - 4, radio->height() / 2));
            QVERIFY2(radio->isChecked(), name);
        }

        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
        // signal is emitted by hand so the dialog copies the A5 size into the boxes.
        paper->setCurrentIndex(1);
        emit paper->activated(1);
        QCOMPARE(text(dialog, "EdtPaperWidth"), QStringLiteral("148.00"));
        QCOMPARE(text(dialog, "EdtPaperHeight"), QStringLiteral("210.00"));
        QCOMPARE(paper->currentIndex(), 1);
        // Without the automatic size the label follows the paper as typed.
        QCOMPARE(text(dialog, "EdtWidth"), QStringLiteral("148.00"));

        // 211 matches no preset, so the combo falls back to index 0. The box keeps the raw "211"
        // rather than a reformatted "211.00".
        type(dialog, "EdtPaperWidth", QStringLiteral("211"));
        QCOMPARE(paper->currentIndex(), 0);
        QCOMPARE(text(dialog, "EdtPaperWidth"), QStringLiteral("211"));
        // The label width copies the paper width exactly as typed, unformatted "100", as long as
        // the automatic size is off.
        type(dialog, "EdtPaperWidth", QStringLiteral("100"));
        QCOMPARE(text(dialog, "EdtWidth"), QStringLiteral("100"));
        // Typing a preset's size selects it without rewriting the box being typed in.
        type(dialog, "EdtPaperWidth", QStringLiteral("148"));
        QCOMPARE(paper->currentIndex(), 1);
        QCOMPARE(text(dialog, "EdtPaperWidth"), QStringLiteral("148"));

        // Enter moves to the next box instead of confirming.
        child<QLineEdit>(dialog, "EdtPaperWidth")->setFocus();
        // Return in a size box must not act as OK: the dialog stays open and ReturnState stays 0.
        QTest::keyClick(child<QLineEdit>(dialog, "EdtPaperWidth"), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ReturnState, 0);
    }

    // With the automatic size on, the paper is computed from the labels. Across: 5 + 2×50 + 2 + 5
    // = 112. Down: 5 + 5×30 + 4×3 + 5 = 172. This uses margins of 5, a gap of 2 between columns
    // and a gap of 3 between rows. Without it, the A4 size stays. Across 0 stores the whole paper
    // width, 210, as the label width instead of the typed 50.
    void pageSetupConfirmsIntoTheScene_data()
    {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<QString>("across");
        QTest::addColumn<QString>("paperWidth");
        QTest::addColumn<QString>("paperHeight");
        QTest::addColumn<double>("labelWidth");
        QTest::addColumn<int>("storedAcross");
        QTest::addRow("automatic size 2 x 5") << true << "2" << "112" << "172" << 50.0 << 2;
        QTest::addRow("no automatic size") << false << "2" << "210.00" << "297.00" << 50.0 << 2;
        QTest::addRow("across 0") << false << "0" << "210.00" << "297.00" << 210.0 << 0;
    }
    void pageSetupConfirmsIntoTheScene()
    {
        QFETCH(bool, autoSize);
        QFETCH(QString, across);
        QFETCH(QString, paperWidth);
        QFETCH(QString, paperHeight);
        QFETCH(double, labelWidth);
        QFETCH(int, storedAcross);
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = fixture::newScene();
        TFrmPageSetup dialog;
        // The third argument true preselects "save as default", which comes back as DefaultWay
        // after OK.
        dialog.SetInit(scene.get(), true, true);
        dialog.show();
        for (const char* margin : {"EdtLeftMargin", "EdtRightMargin", "EdtTopMargin", "EdtBottomMargin"})
            type(dialog, margin, QStringLiteral("5"));
        type(dialog, "EdtWidth", QStringLiteral("50"));
        type(dialog, "EdtHeight", QStringLiteral("30"));
        type(dialog, "Edth", QStringLiteral("2"));
        type(dialog, "Edtz", QStringLiteral("3"));
        type(dialog, "EdtColCount", across);
        type(dialog, "EdtRowCount", QStringLiteral("5"));
        child<QCheckBox>(dialog, "chkAuto")->setChecked(autoSize);
        // Landscape goes into the scene's Orientation only. Without the automatic size the paper
        // keeps 210 by 297 and is not swapped.
        child<QRadioButton>(dialog, "RadLandscape")->setChecked(true);
        child<QComboBox>(dialog, "CmbPrintName")->setCurrentIndex(1);
        child<QPushButton>(dialog, "BtnOk")->click();

        QCOMPARE(dialog.ReturnState, 1);
        QVERIFY(dialog.DefaultWay);
        QCOMPARE(text(dialog, "EdtPaperWidth"), paperWidth);
        QCOMPARE(text(dialog, "EdtPaperHeight"), paperHeight);
        // The scene receives exactly the size the boxes show after OK.
        QCOMPARE(scene->Width, paperWidth.toDouble());
        QCOMPARE(scene->Height, paperHeight.toDouble());
        QCOMPARE(scene->LbWidth, labelWidth);
        QCOMPARE(scene->LbHeight, 30.0);
        QCOMPARE(scene->LbColCount, storedAcross);
        QCOMPARE(scene->LbRowCount, 5);
        // The column gap typed into Edth lands in LbLandscape and the row gap from Edtz in
        // Lbportrait.
        QCOMPARE(scene->LbLandscape, 2.0);
        QCOMPARE(scene->Lbportrait, 3.0);
        QCOMPARE(scene->TopMargin, 5.0);
        QCOMPARE(scene->Orientation, poLandscape);
        // Confirming stores the chosen printer twice, in the scene and in the settings file. The
        // print dialog and direct printing both read it back from there.
        QCOMPARE(scene->DefaultPrint, QStringLiteral("second"));
        QCOMPARE(ReadSetting(kPrintSection, kDefaultPrintKey, QString()), QStringLiteral("second"));
    }

    // The chosen printer takes paper up to 330 x 483 mm, either way round.
    void pageSetupRefusesPaperThePrinterCannotTake_data()
    {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<QString>("paperWidth");
        QTest::addColumn<QString>("across");
        QTest::addColumn<bool>("refused");
        // 99999 mm fits neither way. 420 by the scene's 297 fits when turned, since 420 ≤ 483 and
        // 297 ≤ 330. Ten 50 mm labels across need at least 500 mm, which is more than 483.
        QTest::addRow("99999 mm wide") << false << "99999" << "1" << true;
        QTest::addRow("A3 on its side") << false << "420" << "1" << false;
        QTest::addRow("ten labels across make it 500 mm wide") << true << "210" << "10" << true;
    }
    void pageSetupRefusesPaperThePrinterCannotTake()
    {
        QFETCH(bool, autoSize);
        QFETCH(QString, paperWidth);
        QFETCH(QString, across);
        QFETCH(bool, refused);
        fixture::PrintRecorder printer;
        // Largest is the biggest paper the recording printer reports it can take.
        printer.Largest = QSizeF(330, 483);
        ScopedPrinterObject use(printer);
        QStringList messages;
        // While the sink lives, messages are collected into the list instead of being shown, so
        // they can be counted.
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        auto scene = fixture::newScene();
        TFrmPageSetup dialog;
        dialog.SetInit(scene.get(), true, true);
        dialog.show();
        type(dialog, "EdtPaperWidth", paperWidth);
        type(dialog, "EdtWidth", QStringLiteral("50"));
        type(dialog, "EdtHeight", QStringLiteral("30"));
        type(dialog, "EdtColCount", across);
        child<QCheckBox>(dialog, "chkAuto")->setChecked(autoSize);
        child<QPushButton>(dialog, "BtnOk")->click();
        // A refused size keeps the dialog open with one message. The scene keeps its 210 width and
        // nothing is written, so the settings file appears only after an accepted setup.
        QCOMPARE(dialog.ReturnState, refused ? 0 : 1);
        QCOMPARE(dialog.isVisible(), refused);
        QCOMPARE(messages.size(), refused ? 1 : 0);
        QCOMPARE(scene->Width, refused ? 210.0 : paperWidth.toDouble());
        QCOMPARE(QFile::exists(SettingsFilePath()), !refused);
    }

    // Escape closes the dialog without confirming. The typed width and the chosen printer reach
    // neither the scene nor the settings file.
    void pageSetupCancelledChangesNothing()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = fixture::newScene();
        TFrmPageSetup dialog;
        dialog.SetInit(scene.get(), true, true);
        dialog.show();
        type(dialog, "EdtPaperWidth", QStringLiteral("100"));
        child<QComboBox>(dialog, "CmbPrintName")->setCurrentIndex(1);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.ReturnState, 0);
        QCOMPARE(scene->Width, 210.0);
        QVERIFY(!QFile::exists(SettingsFilePath()));
    }

    // RunPageSetup runs the dialog modally, so the zero-time timer fires inside its event loop
    // while the page setup is the active modal widget. After OK it returns true and writes the
    // unticked ChkDefaultWay back into defaultWay.
    void printerChosenInPageSetupIsPreselectedNextTime()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        auto scene = fixture::newScene();
        bool defaultWay = true;
        QTimer::singleShot(0, this, [] {
            auto* setup = dynamic_cast<TFrmPageSetup*>(QApplication::activeModalWidget());
            QVERIFY(setup);
            child<QComboBox>(*setup, "CmbPrintName")->setCurrentIndex(1);
            child<QCheckBox>(*setup, "ChkDefaultWay")->setChecked(false);
            child<QPushButton>(*setup, "BtnOk")->click();
        });
        QVERIFY(RunPageSetup(nullptr, *scene, defaultWay));
        QVERIFY(!defaultWay);

        // A fresh print dialog preselects "second" from the settings file. So does a fresh page
        // setup, even though "save as default" was turned off.
        TFrmPrint dialog;
        dialog.show();
        QCOMPARE(child<QComboBox>(dialog, "CmbPrintName")->currentText(), QStringLiteral("second"));
        TFrmPageSetup again;
        again.SetInit(scene.get(), true, defaultWay);
        again.show();
        QCOMPARE(child<QComboBox>(again, "CmbPrintName")->currentText(), QStringLiteral("second"));
    }

    // The designer's page-setup button, its popup-menu entry and its print button are each driven
    // through the modal dialogs they open.
    void designerOpensPageSetupAndPrints()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        InitJob(QStringLiteral("m"), QString(), nullptr, nullptr);
        PrintJob job;
        TFrmDesignMain designer(job);
        designer.show();
        // The page panel's size before the change is the baseline for the shrink checks below.
        QWidget* page = designer.findChild<QWidget*>(QStringLiteral("pagePanel"));
        const QSize before = page->size();

        // The handler is registered before the click below opens the modal page setup, and it then
        // works inside that dialog.
        onModal("FrmPageSetup", [](QWidget& setup) {
            type(setup, "EdtPaperWidth", QStringLiteral("100"));
            type(setup, "EdtPaperHeight", QStringLiteral("50"));
            child<QPushButton>(setup, "BtnOk")->click();
        });
        child<QAbstractButton>(designer, "btnPageSetup")->click();
        // The page shows one label, which followed the paper, and the next save carries it.
        QCOMPARE(job.Scene().Width, 100.0);
        QCOMPARE(job.Scene().LbHeight, 50.0);
        // 100×50 against the scene's starting 210 wide (A4 preset): 100/210 is under a half, and
        // 50 against A4's 297 is under a fifth. The extra 2 pixels allow for rounding.
        QVERIFY(page->width() < before.width() / 2 + 2);
        QVERIFY(page->height() < before.height() / 5 + 2);
        // The saved template writes sizes as strings without decimals, such as "100".
        const std::string saved = SaveTemplate(job.Scene(), job.Density());
        QVERIFY(saved.find("\"v_PageWidth\":\"100\"") != std::string::npos);
        QVERIFY(saved.find("\"v_LbHeight\":\"50\"") != std::string::npos);

        // The page's menu entry opens the same dialog; cancelling keeps the page.
        bool opened = false;
        onModal("FrmPageSetup", [&](QWidget& setup) {
            opened = true;
            child<QPushButton>(setup, "BtnCancel")->click();
        });
        // The menu entry is found by its visible text, since only the menu has a name here.
        QAction* entry = nullptr;
        for (QAction* a : child<QMenu>(designer, "popupMenu")->actions())
            if (a->text() == u8(designtexts::kMenuPageSetup))
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(opened);
        QCOMPARE(job.Scene().Width, 100.0);

        // The print button prints the designer's scene through the print dialog.
        onModal("FrmPrint", [](QWidget& dialog) { child<QPushButton>(dialog, "BtnOk")->click(); });
        child<QAbstractButton>(designer, "btnPrint")->click();
        // One job is printed on paper of 100×50 mm, sent in tenths of a millimetre.
        QCOMPARE(printer.jobs, 1);
        QCOMPARE(printer.Paper.WidthTenths, 1000);
        QCOMPARE(printer.Paper.HeightTenths, 500);
    }

private:
    // The temporary folder becomes the working directory in initTestCase and is removed with the
    // test object.
    QTemporaryDir dir_;
};

QTEST_MAIN(PrintDialogsTest)
#include "test_print_dialogs.moc"
