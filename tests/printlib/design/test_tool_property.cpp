// The element property dialog on its own: a scene with one selected element and registered tables,
// the dialog driven by its controls' object names, its message boxes recorded through the sink.
#include "messages.h"
#include "registry.h"
#include "scene.h"
#include "testsupport.h"
#include "toolproperty.h"
#include "units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QScopeGuard>
#include <QtTest>
#include <climits>

using namespace corlith;

namespace {

// The message sinks below compare whole lists, so each of these must equal the full text of its
// message box.
const QString kPickTable = QString::fromUtf8("请选择数据表!");
const QString kPickField = QString::fromUtf8("请选择字段名!");
const QString kFillCondition = QString::fromUtf8("请填写条件!");
const QString kPickPicture = QString::fromUtf8("请选择图片!");
const QString kFirstRow = QString::fromUtf8("已经到达第一行!");
const QString kLastRow = QString::fromUtf8("已经到达最后一行!");

// Clears the registry first, so every call leaves exactly these two tables. The extremes test
// calls it again to drop the table it adds. The three field names of 子单 are what MemoFields later
// lists, one per line.
void registerTables()
{
    GridList().Clear();
    GridList().Add(QStringLiteral("主单"), 2, 3);
    GridList().SetCell(QStringLiteral("主单"), 0, 0, QStringLiteral("fno"));
    GridList().SetCell(QStringLiteral("主单"), 1, 0, QStringLiteral("customer"));
    GridList().SetCell(QStringLiteral("主单"), 2, 0, QStringLiteral("fdate"));
    GridList().Add(QStringLiteral("子单"), 3, 3);
    GridList().SetCell(QStringLiteral("子单"), 0, 0, QStringLiteral("name"));
    GridList().SetCell(QStringLiteral("子单"), 1, 0, QStringLiteral("qty"));
    GridList().SetCell(QStringLiteral("子单"), 2, 0, QStringLiteral("amount"));
}

// One selected element of a kind in a scene, and the dialog prepared for it.
struct Fixture {
    // The setup function runs before the element is selected and before SetInit, so the dialog's
    // controls are filled from the prepared element. With ttNone, nothing is added and tool stays
    // null. The page is 210 x 297 mm.
    explicit Fixture(TToolType type, double viewScale = 1, double ppm = 4, std::function<void(TCustomTool&)> setup = {})
        : scene(QStringLiteral("m"), 210, 297)
    {
        // The view scale multiplies pixels per millimetre. At scale 2, a 25 mm left lands near 200
        // pixels instead of 100.
        scene.SetViewScale(viewScale);
        if (type != ttNone) {
            tool = scene.AddTool(CreateTool(type));
            if (setup)
                setup(*tool);
            scene.SelectList.Add(tool);
        }
        // Called last, so the dialog sees the scene's selection and the element's final values.
        dialog.SetInit(scene, ppm, ppm);
    }
    template <typename W>
    W* find(const char* name)
    {
        // findChild searches every descendant by object name.
        W* w = dialog.findChild<W*>(QString::fromLatin1(name));
        // A missing control logs its name, so the crash or failure that follows can be traced to
        // the control that was asked for.
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }
    QComboBox* combo(const char* name) { return find<QComboBox>(name); }
    QLineEdit* line(const char* name) { return find<QLineEdit>(name); }
    QTableWidget* grid() { return find<QTableWidget>("AdvGrid"); }
    // A cell without an item reads as an empty string.
    QString cell(int row, int col) { return grid()->item(row, col) ? grid()->item(row, col)->text() : QString(); }

    TprintScene scene;
    TCustomTool* tool = nullptr;
    TFrmToolProperty dialog;
};

// QTabWidget::count includes hidden tabs, so only the visible ones are collected, in tab order.
QStringList visibleTabs(QTabWidget* tabs)
{
    QStringList shown;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            shown << tabs->tabText(i);
    return shown;
}

// Writes whatever format is given, despite the function's name. The PNG row saves PNG data under a
// .jpg name, so the dialog's refusal cannot rest on the file's extension. The path is returned
// even when saving fails.
QString writeJpeg(const QString& dir, const QString& name, QSize size, const char* format = "JPEG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path, format);
    return path;
}

} // namespace

class ToolPropertyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::pinFont();
        // Registered once for all tests. Only the extremes test changes the registry, and it
        // restores it afterwards.
        registerTables();
    }

    // Each row gives the visible tab texts joined by commas, the text of the tab in front, and the
    // window title.
    void eachKindShowsItsTabsWithItsTabInFrontAndItsCaption_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("caption");
        QTest::addRow("text") << int(ttText) << "常规,外观,位置,数据" << "数据" << "项目属性-[文字]";
        QTest::addRow("table") << int(ttGrid) << "常规,外观,位置,表格,列属性" << "表格" << "项目属性-[表格]";
        QTest::addRow("barcode") << int(ttBarCode) << "常规,外观,位置,数据,条码" << "条码" << "项目属性-[条码]";
        QTest::addRow("picture") << int(ttImage) << "常规,外观,位置,图片" << "图片" << "项目属性-[图片]";
        QTest::addRow("shape") << int(ttShape) << "常规,外观,位置,形状" << "形状" << "项目属性-[形状]";
        QTest::addRow("none") << int(ttNone) << "常规" << "常规" << "项目属性-[未知]";
    }
    void eachKindShowsItsTabsWithItsTabInFrontAndItsCaption()
    {
        QFETCH(int, kind);
        QFETCH(QString, tabs);
        QFETCH(QString, front);
        QFETCH(QString, caption);
        Fixture f{TToolType(kind)};
        auto* pages = f.find<QTabWidget>("PageControl1");
        QCOMPARE(visibleTabs(pages).join(','), tabs);
        QCOMPARE(pages->tabText(pages->currentIndex()), front);
        QCOMPARE(f.dialog.windowTitle(), caption);
        QCOMPARE(f.find<QAbstractButton>("BtnOk")->text(), QString::fromUtf8("确定(&O)"));
        QCOMPARE(f.find<QAbstractButton>("BtnCancel")->text(), QString::fromUtf8("取消(&C)"));
        QCOMPARE(f.find<QAbstractButton>("BtnApply")->text(), QString::fromUtf8("应用(&A)"));
        // A tab of another kind cannot be reached from the keyboard either: Ctrl+Tab goes round the
        // kind's own tabs.
        const QStringList own = tabs.split(',');
        // Tabs of other kinds must also be disabled. Being hidden alone would still let them take
        // part in keyboard navigation.
        for (int i = 0; i < pages->count(); ++i)
            QCOMPARE(pages->isTabEnabled(i), own.contains(pages->tabText(i)));
        // The dialog is shown so that the key presses reach the tab widget.
        f.dialog.show();
        // One Ctrl+Tab per tab is enough to go round the whole set. After each press the current
        // tab must be one of the kind's own tabs.
        for (int i = 0; i < pages->count(); ++i) {
            QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY2(own.contains(pages->tabText(pages->currentIndex())), qPrintable(pages->tabText(pages->currentIndex())));
        }
    }

    void barcodeShowsItsTypeAndApplySetsZoomAndTextPositionFromTheTurn()
    {
        // Bar type 5 is expected to show as "Code128A" and Modul 3 as "3". This checks that stored
        // values select their entries in the lists.
        Fixture f(ttBarCode, 1, 4, [](TCustomTool& t) {
            auto& b = static_cast<TptBarCode&>(t);
            b.SetBarType(5);
            b.SetModul(3);
        });
        QCOMPARE(f.combo("CmbBarType")->currentText(), QStringLiteral("Code128A"));
        QCOMPARE(f.combo("CmbModul")->currentText(), QStringLiteral("3"));
        // Turn index 2 and density index 8. The density list is expected to map index 8 to Modul
        // 9.
        f.combo("CmbAngle")->setCurrentIndex(2);
        f.combo("CmbModul")->setCurrentIndex(8);
        f.click("BtnApply");
        auto* b = static_cast<TptBarCode*>(f.tool);
        // Apply sets the zoom to 100 and the text position to follow the turn index. The bar type,
        // which was not touched, stays 5.
        QCOMPARE(b->Zoom(), 100.0);
        QCOMPARE(int(b->Angle()), 2);
        QCOMPARE(b->ShowTextPosition(), 2);
        QCOMPARE(b->Modul(), 9);
        QCOMPARE(b->BarType(), 5);
    }

    void positionIsShownInMillimetresAndWrittenBackToTheSamePixels_data()
    {
        // At 4 px/mm and scale 1, 25 mm is 100 pixels, and the box's left pixel sits 7 below that,
        // at 93. At scale 2 it is 200 - 7 = 193. A width of 20 mm is 80 × scale + 14 pixels.
        QTest::addColumn<double>("viewScale");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<int>("written");
        QTest::addRow("93 px at 1") << 1.0 << 93 << "25.00" << "25.00" << 93;
        QTest::addRow("193 px at 2") << 2.0 << 193 << "25.00" << "25.00" << 193;
        // 25.125 × 4 = 100.5 is rounded to the even 100, giving 93. 25.375 × 4 = 101.5 goes to
        // 102, giving 95.
        QTest::addRow("halves to even") << 1.0 << 93 << "25.00" << "25.125" << 93;   // 100.5 -> 100
        QTest::addRow("other half up") << 1.0 << 93 << "25.00" << "25.375" << 95;    // 101.5 -> 102
        // Text that is not a number reads as 0 mm, so the left becomes 0 - 7 = -7.
        QTest::addRow("not a number") << 1.0 << 93 << "25.00" << "abc" << -7;
    }
    void positionIsShownInMillimetresAndWrittenBackToTheSamePixels()
    {
        QFETCH(double, viewScale);
        QFETCH(int, left);
        QFETCH(QString, shown);
        QFETCH(QString, entered);
        QFETCH(int, written);
        // Left and top are both set from the row, and the width is 20 mm at any scale.
        Fixture f(ttText, viewScale, 4, [&](TCustomTool& t) { t.SetBounds(left, left, 4 * 20 * int(viewScale) + 14, 30); });
        QCOMPARE(f.line("EdtLeft")->text(), shown);
        QCOMPARE(f.line("EdtTop")->text(), shown);
        QCOMPARE(f.line("EdtWidth")->text(), QStringLiteral("20.00"));
        f.line("EdtLeft")->setText(entered);
        f.click("BtnApply");
        // SaveCompleted reports that the last Apply wrote the values.
        QVERIFY(f.dialog.SaveCompleted());
        QCOMPARE(f.tool->Left(), written);
        // The top text was not edited, so it is written back to the same pixel.
        QCOMPARE(f.tool->Top(), left);
        QCOMPARE(f.tool->Width(), 4 * 20 * int(viewScale) + 14);
    }

    // The page is the scene's label, 210 x 297 mm, turned for landscape.
    void positionsThatLeaveThePageAreRefused_data()
    {
        QTest::addColumn<QStringList>("typed"); // left, top, width, height
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("wrong");     // the box that gets the focus; empty: applied
        // On the portrait page of 210 x 297 mm, a left of -10 is refused even though the width was
        // emptied.
        QTest::addRow("left -10, width emptied") << QStringList{"-10", "20", "", "10"} << false << "EdtLeft";
        QTest::addRow("top -1") << QStringList{"10", "-1", "20", "10"} << false << "EdtTop";
        // 200 + 20.5 = 220.5 mm, past the 210 mm width.
        QTest::addRow("right edge past 210") << QStringList{"200", "10", "20.5", "10"} << false << "EdtWidth";
        // 290 + 10 = 300 mm, past the 297 mm height.
        QTest::addRow("bottom edge past 297") << QStringList{"10", "290", "20", "10"} << false << "EdtHeight";
        // Landscape turns the page to 297 x 210. Top 10 plus height 250 gives 260, past 210.
        QTest::addRow("landscape: 250 high leaves") << QStringList{"10", "10", "20", "250"} << true << "EdtHeight";
        // Left 10 plus width 250 gives 260, within the landscape width of 297.
        QTest::addRow("landscape: 250 wide stays") << QStringList{"10", "10", "250", "100"} << true << "";
        // A box exactly on all four edges is accepted.
        QTest::addRow("the whole page") << QStringList{"0", "0", "210", "297"} << false << "";
        // Emptied sizes read as 0, so the box fits.
        QTest::addRow("sizes emptied read 0") << QStringList{"10", "10", "", ""} << false << "";
        // "abc" reads as 0, so the left is written as 4 × 0 - 7 = -7 pixels.
        QTest::addRow("a left that is no number reads 0") << QStringList{"abc", "10", "20", "10"} << false << "";
    }
    void positionsThatLeaveThePageAreRefused()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, landscape);
        QFETCH(QString, wrong);
        QStringList shown;
        // Message boxes go to this list instead of opening. The sink's scope ends with the test.
        ScopedMessageSink sink([&](const QString& t) { shown << t; });
        // The box 33, 33, 94, 54 shows as left and top 10 mm ((33 + 7) / 4), width 20 mm ((94 -
        // 14) / 4) and height 10 mm.
        Fixture f(ttText, 1, 4, [](TCustomTool& t) { t.SetBounds(33, 33, 94, 54); });
        // The orientation is set after SetInit, yet the landscape rows give different results. The
        // page's turn therefore counts when Apply checks the box.
        f.scene.Orientation = landscape ? poLandscape : poPortrait;
        const char* boxes[] = {"EdtLeft", "EdtTop", "EdtWidth", "EdtHeight"};
        for (int i = 0; i < 4; ++i)
            f.line(boxes[i])->setText(typed[i]);
        f.click("BtnApply");
        const QRect box(f.tool->Left(), f.tool->Top(), f.tool->Width(), f.tool->Height());
        if (wrong.isEmpty()) {
            QVERIFY(f.dialog.SaveCompleted());
            QCOMPARE(shown, QStringList{});
            // For example, a typed left of "10" is written as 4 × 10 - 7 = 33 pixels.
            QCOMPARE(box.left(), 4 * int(SafeStrToFloat(typed[0])) - 7);
            return;
        }
        QVERIFY(!f.dialog.SaveCompleted());
        // A refused box keeps its pixels exactly.
        QCOMPARE(box, QRect(33, 33, 94, 54));
        QCOMPARE(shown.size(), 1);
        // The message names the page size with two decimals, width first, swapped for landscape.
        QVERIFY2(shown.first().contains(landscape ? QStringLiteral("297.00毫米、高210.00") : QStringLiteral("210.00毫米、高297.00")),
                 qPrintable(shown.first()));
        auto* pages = f.find<QTabWidget>("PageControl1");
        QCOMPARE(pages->tabText(pages->currentIndex()), QString::fromUtf8("位置"));
        // Focus goes to the box that carried the element off the page.
        QCOMPARE(f.dialog.focusWidget(), f.line(wrong.toLatin1().constData()));
        // Put back on the page, the same dialog applies.
        for (int i = 0; i < 4; ++i)
            f.line(boxes[i])->setText(QStringLiteral("10"));
        // With every box at 10, the box lies on the page. The same dialog applies, so an earlier
        // refusal leaves no state that blocks a later Apply.
        f.click("BtnApply");
        QVERIFY(f.dialog.SaveCompleted());
    }

    // An element dragged over the page's edge keeps its place when its other values are applied.
    void anElementOverTheEdgeStillTakesItsOtherValues()
    {
        // -47 pixels is (-47 + 7) / 4 = -10 mm, off the page. Because its position texts are not
        // edited, the position is not checked.
        Fixture f(ttText, 1, 4, [](TCustomTool& t) { t.SetBounds(-47, 33, 94, 54); });
        f.find<QCheckBox>("ChkTransparent")->setChecked(true);
        f.click("BtnApply");
        QVERIFY(f.dialog.SaveCompleted());
        QCOMPARE(f.tool->Left(), -47);
        QVERIFY(f.tool->Transparent());
    }

    void applyThenOkAfterATurnKeepsTheTurnedBox()
    {
        // The box shows as 25 mm wide ((114 - 14) / 4) and 10 mm high.
        Fixture f(ttText, 1, 4, [](TCustomTool& t) { t.SetBounds(93, 93, 114, 54); });
        // List index 1 is a quarter turn, stored as angle 1.
        f.combo("CmbAngle")->setCurrentIndex(1);
        f.click("BtnApply");
        QCOMPARE(int(f.tool->Angle()), 1);
        const QRect turned(f.tool->Left(), f.tool->Top(), f.tool->Width(), f.tool->Height());
        // The turn swaps the pixel sizes: 114 x 54 becomes 54 x 114.
        QCOMPARE(turned.size(), QSize(54, 114));
        // The tab shows the turned box, so writing it again changes nothing.
        QCOMPARE(f.line("EdtWidth")->text(), QStringLiteral("10.00"));
        // The position tab now shows 10 mm wide and 25 mm high, the turned box. Pressing Ok writes
        // those same sizes back.
        QCOMPARE(f.line("EdtHeight")->text(), QStringLiteral("25.00"));
        f.click("BtnOk");
        // Ok with acceptable values closes the dialog as accepted.
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QRect(f.tool->Left(), f.tool->Top(), f.tool->Width(), f.tool->Height()), turned);
    }

    void dataChecksWriteNothingAndBringTheDataTabForward_data()
    {
        // The source is used directly as the CmbTextDataSource index, so the list order must match
        // the source values.
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("field");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("message");
        QTest::addRow("data, no table") << int(tsData) << false << true << "" << kPickTable;
        QTest::addRow("data, no field") << int(tsData) << true << false << "" << kPickField;
        QTest::addRow("sum, no table") << int(tsSum) << false << true << "" << kPickTable;
        QTest::addRow("sum, no field") << int(tsSum) << true << false << "" << kPickField;
        QTest::addRow("condition, no table") << int(tsCondition) << false << true << "x>1" << kPickTable;
        // A space, a tab, a carriage return and a line feed only: this is blank, so it is refused.
        QTest::addRow("condition of blanks") << int(tsCondition) << true << true << " \t\r\n " << kFillCondition;
        // The ideographic space U+3000 must not be taken as blank, so this condition is applied.
        QTest::addRow("ideographic space is a text") << int(tsCondition) << true << true << QString::fromUtf8("\u3000")
                                                     << QString();
        QTest::addRow("data, both chosen") << int(tsData) << true << true << "" << QString();
    }
    void dataChecksWriteNothingAndBringTheDataTabForward()
    {
        QFETCH(int, source);
        QFETCH(bool, table);
        QFETCH(bool, field);
        QFETCH(QString, condition);
        QFETCH(QString, message);
        QStringList shown;
        ScopedMessageSink sink([&](const QString& t) { shown << t; });
        Fixture f(ttText);
        // A caption set beforehand shows whether a refused Ok wrote anything.
        f.tool->SetCaption(QStringLiteral("before"));
        f.combo("CmbTextDataSource")->setCurrentIndex(source);
        // Each source has its own table list. The condition source has no field list, so its field
        // step is skipped below.
        const char* tableList = source == tsSum ? "CmbSumTable" : source == tsCondition ? "CmbConditionTable" : "CmbTextTable";
        const char* fieldList = source == tsSum ? "CmbSumField" : "CmbTextField";
        // Index 1 picks a registered table and -1 clears the choice. The field list uses index 2
        // in the same way.
        f.combo(tableList)->setCurrentIndex(table ? 1 : -1);
        if (source != tsCondition)
            f.combo(fieldList)->setCurrentIndex(field ? 2 : -1);
        f.find<QPlainTextEdit>("MemoCondition")->setPlainText(condition);
        auto* pages = f.find<QTabWidget>("PageControl1");
        // The Look tab is put in front so that the check can see the fault bring the Data tab
        // forward.
        pages->setCurrentIndex(TFrmToolProperty::TabLook);
        // Ok rather than Apply is used, so the test also shows that a refused Ok leaves the dialog
        // not accepted.
        f.click("BtnOk");
        if (message.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QVERIFY(f.dialog.SaveCompleted());
            QCOMPARE(int(static_cast<TptText*>(f.tool)->TextSource()), source);
            return;
        }
        QCOMPARE(shown, QStringList{message});
        QVERIFY(!f.dialog.SaveCompleted());
        QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(pages->currentIndex(), int(TFrmToolProperty::TabData));
        // The source is still tsConst, as on a new text element, and the caption is unchanged. The
        // checks happen before any value is written.
        QCOMPARE(int(static_cast<TptText*>(f.tool)->TextSource()), int(tsConst));
        QCOMPARE(f.tool->Caption(), QStringLiteral("before"));
    }

    void dataSourcesBindTheElementAndSetItsCaption_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("field");
        // A constant keeps the typed caption. The date source's caption is a prefix followed by
        // date format entry 5.
        QTest::addRow("constant") << int(tsConst) << "typed" << "" << "";
        QTest::addRow("data") << int(tsData) << "customer" << "主单" << "customer";
        QTest::addRow("sum") << int(tsSum) << "amount合计（货币大写）" << "子单" << "amount";
        QTest::addRow("condition") << int(tsCondition) << "条件判断" << "子单" << "";
        QTest::addRow("date") << int(tsDateTime) << "日期YYYY年MM月DD日" << "" << "";
    }
    void dataSourcesBindTheElementAndSetItsCaption()
    {
        QFETCH(int, source);
        QFETCH(QString, caption);
        QFETCH(QString, grid);
        QFETCH(QString, field);
        Fixture f(ttText);
        // The data panel's page follows the source index.
        f.combo("CmbTextDataSource")->setCurrentIndex(source);
        QCOMPARE(f.find<QStackedWidget>("PnlData")->currentIndex(), source);
        // Every panel is filled whatever the source. Only the chosen source decides the caption
        // and the binding.
        f.find<QPlainTextEdit>("MemoCaption")->setPlainText(QStringLiteral("typed"));
        // On these lists, setCurrentText picks the matching registered entry.
        f.combo("CmbTextTable")->setCurrentText(QStringLiteral("主单"));
        f.combo("CmbTextField")->setCurrentText(QStringLiteral("customer"));
        f.combo("CmbSumTable")->setCurrentText(QStringLiteral("子单"));
        f.combo("CmbSumField")->setCurrentText(QStringLiteral("amount"));
        f.combo("CmbSumType")->setCurrentIndex(1);
        f.combo("CmbConditionTable")->setCurrentText(QStringLiteral("子单"));
        // Choosing the condition table lists its field names in MemoFields, one per line.
        QCOMPARE(f.find<QPlainTextEdit>("MemoFields")->toPlainText(), QStringLiteral("name\nqty\namount"));
        f.find<QPlainTextEdit>("MemoCondition")->setPlainText(QStringLiteral("qty>1"));
        f.combo("CmbDateFormat")->setCurrentIndex(5);
        // "8.5" is not a whole number, so it is written as 0.
        f.line("EdtPageRows")->setText(QStringLiteral("8.5"));
        f.click("BtnApply");
        QVERIFY(f.dialog.SaveCompleted());
        auto* t = static_cast<TptText*>(f.tool);
        QCOMPARE(t->Caption(), caption);
        if (!grid.isEmpty())
            QCOMPARE(t->Grid, grid);
        if (!field.isEmpty())
            QCOMPARE(t->Field, field);
        // Written whatever the source.
        QCOMPARE(t->SumType, 1);
        QCOMPARE(t->PageRows, 0);
        QCOMPARE(t->Condition, QStringLiteral("qty>1"));
        QCOMPARE(t->DateFormat, QString::fromUtf8("YYYY年MM月DD日"));

        // Opened again, the dialog shows the binding.
        TFrmToolProperty again;
        // A second dialog on the same scene must read the stored binding back into its lists.
        again.SetInit(f.scene, 4, 4);
        QCOMPARE(again.findChild<QComboBox*>("CmbTextDataSource")->currentIndex(), source);
        if (source == tsData) {
            QCOMPARE(again.findChild<QComboBox*>("CmbTextTable")->currentText(), grid);
            QCOMPARE(again.findChild<QComboBox*>("CmbTextField")->currentText(), field);
        }
    }

    void unregisteredTableSelectsNothingAndApplyAsksForOne()
    {
        QStringList shown;
        ScopedMessageSink sink([&](const QString& t) { shown << t; });
        // The element is bound to a table named "gone" that is not registered.
        Fixture f(ttText, 1, 4, [](TCustomTool& t) {
            auto& text = static_cast<TptText&>(t);
            text.SetTextSource(tsData);
            text.Grid = QStringLiteral("gone");
            text.Field = QStringLiteral("x");
        });
        // An unregistered table selects nothing, and the field list stays empty.
        QCOMPARE(f.combo("CmbTextTable")->currentIndex(), -1);
        QCOMPARE(f.combo("CmbTextField")->count(), 0);
        // Apply then asks for a table instead of keeping the old binding.
        f.click("BtnApply");
        QCOMPARE(shown, QStringList{kPickTable});
    }

    void columnCountAddsDefaultRowsAndDropsThemAgain()
    {
        Fixture f(ttGrid);
        // A new table element shows five rows, one per column.
        QCOMPARE(f.grid()->rowCount(), 5);
        auto* count = f.find<QSpinBox>("SpinEdit1");
        count->setValue(7);
        QCOMPARE(f.grid()->rowCount(), 7);
        // Rows added for new columns show their number (r + 1), width 10, the same default
        // alignment word in both alignment columns, precision -1 and an unticked sum.
        for (int r : {5, 6}) {
            QCOMPARE(f.cell(r, 0), QString::number(r + 1));
            QCOMPARE(f.cell(r, 3), QStringLiteral("10"));
            QCOMPARE(f.cell(r, 4), QString::fromUtf8("中中"));
            QCOMPARE(f.cell(r, 5), QString::fromUtf8("中中"));
            QCOMPARE(f.cell(r, 6), QStringLiteral("-1"));
            QCOMPARE(f.grid()->item(r, 7)->checkState(), Qt::Unchecked);
        }
        f.click("BtnApply");
        QCOMPARE(static_cast<TptGrid*>(f.tool)->ColCount(), 7);
        // That default word is written as code 4, its place in the canonical list.
        QCOMPARE(static_cast<TptGrid*>(f.tool)->Column(6).HeadAlign, 4);
        // Lowering the count removes rows, and Apply shrinks the columns to match.
        count->setValue(5);
        QCOMPARE(f.grid()->rowCount(), 5);
        f.click("BtnApply");
        QCOMPARE(static_cast<TptGrid*>(f.tool)->ColCount(), 5);
    }

    void columnCellsAreWrittenToTheColumns_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("headWord");
        QTest::addColumn<int>("headAlign");
        // 12.5 rounds to the even 12. The alignment word becomes code 7.
        QTest::addRow("12.5 halves down") << "12.5" << 12.0 << "右中" << 7;
        // 13.5 rounds to the even 14. The word becomes code 0.
        QTest::addRow("13.5 halves up") << "13.5" << 14.0 << "左上" << 0;
        // The width cell is left showing "21", so the stored 20.6 keeps its fraction.
        QTest::addRow("left as shown keeps the fraction") << "" << 20.6 << "中下" << 5;
        // A width that is not a number is written as 0. A word not in the list keeps code 3.
        QTest::addRow("not a word keeps the code") << "abc" << 0.0 << "bad" << 3;
    }
    void columnCellsAreWrittenToTheColumns()
    {
        QFETCH(QString, width);
        QFETCH(double, stored);
        QFETCH(QString, headWord);
        QFETCH(int, headAlign);
        Fixture f(ttGrid, 1, 4, [](TCustomTool& t) {
            auto& g = static_cast<TptGrid&>(t);
            // A width of 20.6 shows as "21", and head alignment 3 shows as the word at place 3 of
            // the list.
            g.Column(0).Width = 20.6;
            g.Column(0).HeadAlign = 3;
            g.Column(0).Precision = 1;
        });
        QCOMPARE(f.cell(0, 3), QStringLiteral("21"));
        QCOMPARE(f.cell(0, 4), QString::fromUtf8("中上"));
        if (!width.isEmpty())
            f.grid()->item(0, 3)->setText(width);
        f.grid()->item(0, 4)->setText(headWord);
        // Column 6 holds the precision and column 7 the sum tick.
        f.grid()->item(0, 6)->setText(QStringLiteral("2"));
        f.grid()->item(0, 7)->setCheckState(Qt::Checked);
        f.click("BtnApply");
        const TptGridColumn& c = static_cast<TptGrid*>(f.tool)->Column(0);
        QCOMPARE(c.Width, stored);
        QCOMPARE(c.HeadAlign, headAlign);
        QCOMPARE(c.Precision, 2);
        QVERIFY(c.Sum);
    }

    void alignmentWordsMapThroughTheCanonicalList()
    {
        // The canonical list in code order: the code of each word is its index, 0 to 8.
        const QStringList words = QString::fromUtf8("左上,左中,左下,中上,中中,中下,右上,右中,右下").split(',');
        for (int code = 0; code < 9; ++code) {
            QCOMPARE(AlignCodeWord(code), words[code]);
            QCOMPARE(AlignWordCode(words[code]), code);
        }
        // A word with extra text does not match and gives -1. Code 9 gives an empty word.
        QCOMPARE(AlignWordCode(QString::fromUtf8("中中对齐")), -1);
        QCOMPARE(AlignCodeWord(9), QString());
        // The drop-down offers them in its own order; choosing one writes its canonical code.
        Fixture f(ttGrid);
        // Row 1, column 5 is the data alignment cell. Editing it opens a drop-down named
        // gridCombo.
        f.grid()->setCurrentCell(1, 5);
        f.grid()->editItem(f.grid()->item(1, 5));
        auto* editor = f.grid()->findChild<QComboBox*>(QStringLiteral("gridCombo"));
        QVERIFY(editor);
        // The drop-down puts code 4's word first and code 7's word at index 2, so its order is not
        // code order. Choosing index 2 must still write 7.
        QCOMPARE(editor->itemText(0), QString::fromUtf8("中中"));
        QCOMPARE(editor->itemText(2), QString::fromUtf8("右中"));
        editor->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
        // signal is emitted by hand.
        emit editor->activated(2);
        QCOMPARE(f.cell(1, 5), QString::fromUtf8("右中"));
        f.click("BtnApply");
        QCOMPARE(static_cast<TptGrid*>(f.tool)->Column(1).DataAlign, 7);
    }

    void choosingAFieldInTheGridAlsoSetsTheCaption()
    {
        Fixture f(ttGrid);
        // The table is chosen first, so the field editor offers that table's fields.
        f.combo("CmbGridTable")->setCurrentText(QStringLiteral("子单"));
        f.grid()->setCurrentCell(0, 1);
        f.grid()->editItem(f.grid()->item(0, 1));
        auto* editor = f.grid()->findChild<QComboBox*>(QStringLiteral("gridCombo"));
        QVERIFY(editor);
        // A blank entry comes first, followed by the three fields of 子单, so index 3 is "amount".
        QCOMPARE(editor->count(), 4);
        QCOMPARE(editor->itemText(0), QString());
        editor->setCurrentIndex(3);
        emit editor->activated(3);
        QCOMPARE(f.cell(0, 1), QStringLiteral("amount"));
        // Column 2 takes the chosen field name as well as column 1.
        QCOMPARE(f.cell(0, 2), QStringLiteral("amount"));
    }

    void rowsMoveUpAndDownAndStopAtTheEnds()
    {
        QStringList shown;
        ScopedMessageSink sink([&](const QString& t) { shown << t; });
        // Three columns with fields f0, f1 and f2; only column 0 has its sum ticked.
        Fixture f(ttGrid, 1, 4, [](TCustomTool& t) {
            auto& g = static_cast<TptGrid&>(t);
            g.SetColCount(3);
            for (int i = 0; i < 3; ++i)
                g.Column(i).Field = QStringLiteral("f%1").arg(i);
            g.Column(0).Sum = true;
        });
        // Row 0 is current, so moving up is refused with kFirstRow and nothing moves.
        f.grid()->setCurrentCell(0, 1);
        f.click("Btnup");
        QCOMPARE(shown, QStringList{kFirstRow});
        // Moving down swaps rows 0 and 1. The fields and the sum tick travel with the row, the
        // number column keeps its place (row 1 shows "2"), and the current row follows.
        f.click("Btndown");
        QCOMPARE(f.cell(0, 1), QStringLiteral("f1"));
        QCOMPARE(f.cell(1, 1), QStringLiteral("f0"));
        QCOMPARE(f.cell(1, 0), QStringLiteral("2"));
        QCOMPARE(f.grid()->item(1, 7)->checkState(), Qt::Checked);
        QCOMPARE(f.grid()->currentRow(), 1);
        // The first press moves f0 to the last row. The second finds no row below and gives
        // kLastRow.
        f.click("Btndown");
        f.click("Btndown");
        QCOMPARE(shown, (QStringList{kFirstRow, kLastRow}));
        // The rows' order is written to the columns, so column 2 now holds f0 with its sum.
        f.click("BtnApply");
        QCOMPARE(static_cast<TptGrid*>(f.tool)->Column(2).Field, QStringLiteral("f0"));
        QVERIFY(static_cast<TptGrid*>(f.tool)->Column(2).Sum);
    }

    void tableTabWritesItsValuesAndReadsNumbersStrictly()
    {
        Fixture f(ttGrid);
        f.combo("CmbGridTable")->setCurrentText(QStringLiteral("子单"));
        f.find<QSpinBox>("SpinRowCount")->setValue(12);
        // "8.5" is not a whole number, so the heading height is written as 0.
        f.line("EdtHeadHeight")->setText(QStringLiteral("8.5"));
        auto* sum = f.find<QCheckBox>("ChkGridShowSum");
        // The sum text box is enabled only while the sum is ticked.
        QVERIFY(!f.line("EdtSumText")->isEnabled());
        sum->click();
        QVERIFY(f.line("EdtSumText")->isEnabled());
        f.find<QSpinBox>("SpinSumCol")->setValue(3);
        f.click("BtnApply");
        auto* g = static_cast<TptGrid*>(f.tool);
        QCOMPARE(g->Grid, QStringLiteral("子单"));
        QCOMPARE(g->RowCount(), 12);
        QCOMPARE(g->GridHeadHeight, 0);
        QVERIFY(g->ShowSum);
        // The sum text was not typed, so Apply writes the text the box already held.
        QCOMPARE(g->SumText, QString::fromUtf8("本页小计"));
        QCOMPARE(g->SumCol, 3);
    }

    void valuesWithoutAListEntryAreLeftAsTheyAre()
    {
        // Modul 12 and a custom dash pen have no list entry, so both lists select nothing. Apply
        // must then leave them, together with the alignment and brush colour, as they were.
        Fixture f(ttBarCode, 1, 4, [](TCustomTool& t) {
            auto& b = static_cast<TptBarCode&>(t);
            b.SetModul(12);
            TPen pen = b.Pen();
            pen.Style = Qt::CustomDashLine;
            b.SetPen(pen);
            b.SetAlignment(2);
            b.SetBrush(TBrush{static_cast<TColor>(0x123456), Qt::SolidPattern});
        });
        QCOMPARE(f.combo("CmbModul")->currentIndex(), -1);
        QCOMPARE(f.combo("CmbPenStyle")->currentIndex(), -1);
        f.click("BtnApply");
        auto* b = static_cast<TptBarCode*>(f.tool);
        QCOMPARE(b->Modul(), 12);
        QCOMPARE(b->Pen().Style, Qt::CustomDashLine);
        QCOMPARE(b->Alignment(), 2);
        QCOMPARE(b->Brush().Color, static_cast<TColor>(0x123456));
    }

    void wordWrapTickedByTheUserSetsTopLeft()
    {
        // Alignment 4 with word wrap off.
        Fixture f(ttText, 1, 4, [](TCustomTool& t) { t.SetAlignment(4); t.SetWordWrap(false); });
        auto* wrap = f.find<QCheckBox>("ChkWordWrap");
        QVERIFY(!wrap->isChecked());
        // Ticking word wrap moves the alignment list to index 0. A choice made afterwards survives
        // unticking.
        wrap->click();
        QCOMPARE(f.combo("CmbAlign")->currentIndex(), 0);
        f.combo("CmbAlign")->setCurrentIndex(6);
        wrap->click();
        QCOMPARE(f.combo("CmbAlign")->currentIndex(), 6);
    }

    void chosenPicturesAreJpegOnlyAndAtMost500Wide_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("shown");
        // Wider than 500 pixels, so it is scaled to 500 wide keeping its ratio: 1000 x 400 becomes
        // 500 x 200.
        QTest::addRow("wide jpeg scaled") << QSize(1000, 400) << QByteArray("JPEG") << QSize(500, 200);
        QTest::addRow("small jpeg kept") << QSize(400, 300) << QByteArray("JPEG") << QSize(400, 300);
        // PNG data is refused even under a .jpg name.
        QTest::addRow("png refused") << QSize(100, 100) << QByteArray("PNG") << QSize();
    }
    void chosenPicturesAreJpegOnlyAndAtMost500Wide()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const QString path = writeJpeg(dir.path(), QStringLiteral("p.jpg"), size, format.constData());
        QStringList messages;
        ScopedMessageSink sink([&](const QString& t) { messages << t; });
        Fixture f(ttImage);
        f.dialog.show();
        // The open-file dialog is answered with the file, as a user would pick it.
        QTimer answer;
        // The file dialog runs a modal loop inside the click. This 10 ms timer ticks within that
        // loop, answers the active file dialog and accepts it. Ticks while no file dialog is open
        // do nothing.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                fd->selectFile(path);
                QMetaObject::invokeMethod(fd, "accept");
            }
        });
        answer.start(10);
        f.click("BtnPicFile");
        // Stopped once the click returns, so it cannot act on a later modal window.
        answer.stop();
        if (shown.isEmpty()) {
            QCOMPARE(messages, QStringList{kPickPicture});
            // A refused picture leaves nothing shown, and the property dialog stays open.
            QVERIFY(!f.dialog.ShownPicture().HasGraphic());
            QVERIFY(f.dialog.isVisible());
            return;
        }
        QCOMPARE(f.dialog.ShownPicture().Image.size(), shown);
        QCOMPARE(f.find<QLabel>("ImgPicture")->pixmap().size(), shown);
        // A scaled picture keeps no JPEG bytes, while an unscaled one keeps them.
        QCOMPARE(f.dialog.ShownPicture().Jpeg.isEmpty(), shown != size);
        f.click("BtnOk");
        // Ok writes the shown picture, at its shown size, to the element.
        QCOMPARE(static_cast<TptImage*>(f.tool)->Picture().Image.size(), shown);
    }

    void localPathSourceThatCannotBeReadKeepsTheDialogOpen()
    {
        QStringList messages;
        ScopedMessageSink sink([&](const QString& t) { messages << t; });
        QTemporaryDir dir;
        const QString good = writeJpeg(dir.path(), QStringLiteral("a.jpg"), QSize(40, 30));
        Fixture f(ttImage, 1, 4, [&](TCustomTool& t) {
            auto& img = static_cast<TptImage&>(t);
            // A readable path with source 3, the local path source. The path box is visible and
            // shows the loaded 40 x 30 picture.
            img.PicFile = good;
            img.SetPicDataSource(3);
        });
        QVERIFY(!f.line("EdtPicFile")->isHidden());
        QCOMPARE(f.dialog.ShownPicture().Image.size(), QSize(40, 30));
        // A missing file makes Ok refuse with kPickPicture and keep the dialog open. Cancel still
        // closes it.
        f.line("EdtPicFile")->setText(dir.path() + QStringLiteral("/missing.jpg"));
        f.dialog.show();
        f.click("BtnOk");
        QCOMPARE(messages, QStringList{kPickPicture});
        QVERIFY(!f.dialog.SaveCompleted());
        QVERIFY(f.dialog.isVisible());
        f.click("BtnCancel");
        QVERIFY(!f.dialog.isVisible());
    }

    void valuesAtTheEndsOfTheirRangesOpenAndApplyWithoutHarm()
    {
        // A registered table with INT_MAX sizes and a cell at index 2000000000, for the elements
        // bound to "wide".
        GridList().Add(QStringLiteral("wide"), INT_MAX, INT_MAX);
        GridList().SetCell(QStringLiteral("wide"), 2000000000, 0, QStringLiteral("far"));
        GridList().SetCell(QStringLiteral("wide"), 0, 0, QStringLiteral("near"));
        // Extreme values are given to every kind. The table and text parts are reached through
        // dynamic_cast, so each kind gets only what it has.
        const auto extreme = [](TCustomTool& t) {
            t.SetBounds(INT_MAX, INT_MIN, INT_MAX, INT_MAX);
            FontSpec font = t.Font();
            font.Size = INT_MAX;
            t.SetFont(font);
            t.SetAlignment(8);
            if (auto* g = dynamic_cast<TptGrid*>(&t)) {
                g->SetColCount(TptGrid::kMaxCount);
                g->Column(0).Width = 1e300;
                g->Column(1).Width = std::nan("");
                g->Column(2).HeadAlign = 99;
                g->GridHeadHeight = INT_MAX;
                g->SumCol = -5;
                g->Grid = QStringLiteral("wide");
            }
            if (auto* text = dynamic_cast<TptCustomText*>(&t)) {
                text->DisplayMode = 77;
                text->SumType = -3;
                text->Condition = QString(20000, QLatin1Char('x'));
                text->Grid = QStringLiteral("wide");
            }
        };
        for (TToolType kind : {ttText, ttGrid, ttBarCode, ttImage, ttShape}) {
            // A view scale of 8 multiplies the pixel values the dialog converts.
            Fixture f(kind, 8, 4, extreme);
            f.dialog.show();
            // grab paints the whole dialog off-screen, so drawing every control with these values
            // is part of the test.
            f.dialog.grab();
            f.click("BtnApply");
            QVERIFY(f.dialog.SaveCompleted());
            // The font size is written back unchanged.
            QCOMPARE(f.tool->Font().Size, INT_MAX);
            if (kind == ttText)
                QCOMPARE(static_cast<TptText*>(f.tool)->Condition.size(), 8000);
            if (kind == ttGrid)
                QCOMPARE(static_cast<TptGrid*>(f.tool)->ColCount(), TptGrid::kMaxCount);
        }
        // Restores the two tables, which also removes "wide" through the Clear in registerTables.
        registerTables();
    }

    // The font button opens the standard dialog on the element's own face, style, size and
    // effects, in the program's language as the host sets it, and what the user leaves there is
    // stored: measured against the element, a face picked under the Windows name it stands for.
    // What the dialog does not show (colour, character set, the italic of a face without italic
    // styles) stays.
    void fontButtonOpensOnTheElementsFontAndStoresTheChoice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("openedStyle");
        // The first word of pick chooses the list (face, style or size). The rest is matched
        // exactly against that list's display text.
        QTest::addColumn<QString>("pick");  // "size N", "style S" or "face F", chosen in the dialog's lists
        QTest::addColumn<QString>("saved");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // The stored and saved texts are in FontToText form, and the saved one is compared whole
        // after Ok.
        const QString regular = u("黑体,18,0,134,0,0,0,0,");
        const QString bold = u("黑体,18,0,134,1,0,0,0,");
        const QString italic = u("楷体,14,255,134,0,1,1,0,");
        QTest::addRow("regular 黑体, size") << int(ttText) << regular << "Regular" << "size 26" << u("黑体,26,0,134,0,0,0,0,");
        QTest::addRow("regular 黑体, Bold") << int(ttText) << regular << "Regular" << "style Bold" << bold;
        QTest::addRow("regular 黑体, Regular") << int(ttText) << regular << "Regular" << "style Regular" << regular;
        QTest::addRow("regular 黑体, song face") << int(ttText) << regular << "Regular" << "face Velmora Song SC" << u("宋体,18,0,134,0,0,0,0,");
        QTest::addRow("bold 黑体, size") << int(ttText) << bold << "Bold" << "size 26" << u("黑体,26,0,134,1,0,0,0,");
        QTest::addRow("bold 黑体, Bold") << int(ttText) << bold << "Bold" << "style Bold" << bold;
        QTest::addRow("bold 黑体, Regular") << int(ttText) << bold << "Bold" << "style Regular" << regular;
        QTest::addRow("bold 黑体, kai face") << int(ttText) << bold << "Bold" << "face Velmora Kai SC" << u("楷体,18,0,134,1,0,0,0,");
        QTest::addRow("italic 楷体, size") << int(ttText) << italic << "Regular" << "size 26" << u("楷体,26,255,134,0,1,1,0,");
        QTest::addRow("italic 楷体, Bold") << int(ttText) << italic << "Regular" << "style Bold" << u("楷体,14,255,134,1,1,1,0,");
        QTest::addRow("italic 楷体, Regular") << int(ttText) << italic << "Regular" << "style Regular" << italic;
        QTest::addRow("italic 楷体, song face") << int(ttText) << italic << "Regular" << "face Velmora Song SC" << u("宋体,14,255,134,0,1,1,0,");
        // This face opens on its Italic style. Choosing Regular writes the text with that one
        // value changed.
        QTest::addRow("italic Arial, Regular")
            << int(ttText) << u("Arial,10,0,0,0,1,0,1,") << "Italic" << "style Regular" << u("Arial,10,0,0,0,0,0,1,");
        // A face that is not installed keeps its name when only the size is changed.
        QTest::addRow("face nobody has, size")
            << int(ttText) << u("Nowhere Sans,10,0,0,0,0,0,0,") << "Regular" << "size 11" << u("Nowhere Sans,11,0,0,0,0,0,0,");
        // For a table element, the heading font is edited through BtnBillHeadFont.
        QTest::addRow("table heading, Regular") << int(ttGrid) << bold << "Bold" << "style Regular" << regular;
    }
    void fontButtonOpensOnTheElementsFontAndStoresTheChoice()
    {
        QFETCH(int, kind);
        QFETCH(QString, stored);
        QFETCH(QString, openedStyle);
        QFETCH(QString, pick);
        QFETCH(QString, saved);
        // The host speaks Chinese, Qt's own dialogs too.
        QTranslator chinese;
        // If the Qt base translation cannot be loaded from Qt's translations path, the test fails
        // here.
        QVERIFY(chinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&chinese);
        // The translator is removed when the test leaves, even after a failed check.
        const auto untranslate = qScopeGuard([&] { QCoreApplication::removeTranslator(&chinese); });
        const FontSpec spec = TextToFont(stored);
        // A table sets its heading font and other kinds set their element font, matching the
        // button pressed below.
        Fixture f(TToolType(kind), 1, 4, [&](TCustomTool& t) {
            if (auto* grid = dynamic_cast<TptGrid*>(&t))
                grid->SetHeadFont(spec);
            else
                t.SetFont(spec);
        });
        f.dialog.show();
        QFont opened;
        QString styleShown;
        // Guards against acting twice, since the timer keeps ticking while the font dialog is
        // open.
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* fd = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!fd || answered)
                return;
            answered = true;
            opened = fd->currentFont();
            // The dialog's lists, as it makes them: face, style, size; its edits show their choice.
            const QList<QListView*> lists = fd->findChildren<QListView*>();
            const QList<QLineEdit*> edits = fd->findChildren<QLineEdit*>();
            if (lists.size() >= 3 && edits.size() >= 3) {
                styleShown = edits.at(1)->text();
                // What a user does: one click in one of the lists.
                const QString what = pick.section(' ', 0, 0), value = pick.section(' ', 1);
                QListView* list = lists.at(what == "face" ? 0 : what == "style" ? 1 : 2);
                const QModelIndexList rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, value, 1,
                                                                  Qt::MatchExactly);
                if (!rows.isEmpty())
                    list->setCurrentIndex(rows.first());
                else
                    qWarning("no %s in the dialog's list", qPrintable(pick));
            }
            // The dialog is accepted even when its lists are not found, so the click returns. The
            // comparisons after it then report the mismatch.
            QMetaObject::invokeMethod(fd, "accept");
        });
        answer.start(10);
        f.click(kind == ttGrid ? "BtnBillHeadFont" : "BtnFont");
        answer.stop();
        QVERIFY(answered);
        // Families are compared as QFontInfo resolves them, so a requested family and the one
        // actually used are measured alike.
        QCOMPARE(QFontInfo(opened).family(), QFontInfo(spec.toQFont()).family());
        QCOMPARE(styleShown, openedStyle);
        QCOMPARE(opened.pointSize(), spec.Size);
        QCOMPARE(opened.underline(), spec.Underline);
        QCOMPARE(opened.strikeOut(), spec.StrikeOut);
        f.click("BtnOk");
        // The font read back is the one matching the button pressed: the heading font for a table,
        // the element font otherwise.
        const FontSpec kept = kind == ttGrid ? static_cast<TptGrid*>(f.tool)->HeadFont() : f.tool->Font();
        QCOMPARE(FontToText(kept), saved);
    }

    void screenshotsOfEveryTab_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("text") << int(ttText);
        QTest::addRow("table") << int(ttGrid);
        QTest::addRow("barcode") << int(ttBarCode);
        QTest::addRow("picture") << int(ttImage);
        QTest::addRow("shape") << int(ttShape);
    }
    void screenshotsOfEveryTab()
    {
        QFETCH(int, kind);
        // Every tab is drawn; the pictures are kept where VELMORA_SHOTS names a folder.
        QTemporaryDir tmp;
        // The temporary folder lives until the test ends, so the picture file exists while it is
        // read.
        Fixture f(TToolType(kind), 1, 4, [&](TCustomTool& t) {
            // The picture element gets a 300 x 200 picture through ReadChosenPicture, the same
            // reader used for chosen pictures.
            if (auto* img = dynamic_cast<TptImage*>(&t))
                img->SetPicture(ReadChosenPicture(writeJpeg(tmp.path(), QStringLiteral("s.jpg"), QSize(300, 200))));
            if (auto* text = dynamic_cast<TptText*>(&t)) {
                // The condition source with table 子单 gives the condition panel fields to show.
                text->SetTextSource(tsCondition);
                text->Grid = QStringLiteral("子单");
            }
        });
        f.dialog.show();
        auto* pages = f.find<QTabWidget>("PageControl1");
        // Only visible tabs are drawn. Each shot is named by the row tag and the tab index.
        for (int i = 0; i < pages->count(); ++i) {
            if (!pages->isTabVisible(i))
                continue;
            pages->setCurrentIndex(i);
            QVERIFY(!f.dialog.grab().isNull());
            testsupport::saveShot(&f.dialog, QStringLiteral("property_%1_%2").arg(QTest::currentDataTag()).arg(i));
        }
        if (kind == ttText) {
            // Each of the five sources gets a shot of its own data panel.
            for (int source = 0; source < 5; ++source) {
                pages->setCurrentIndex(TFrmToolProperty::TabData);
                f.combo("CmbTextDataSource")->setCurrentIndex(source);
                QVERIFY(!f.dialog.grab().isNull());
                testsupport::saveShot(&f.dialog, QStringLiteral("property_text_source%1").arg(source));
            }
        }
    }
};

QTEST_MAIN(ToolPropertyTest)
#include "test_tool_property.moc"
