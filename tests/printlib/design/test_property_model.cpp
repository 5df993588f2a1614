// The rules of the element property dialog without its window: the tabs of each element kind, and
// one table of values applied to selected elements with the fault each must give or what each must
// write.
#include "propertymodel.h"
#include "scene.h"
#include "testsupport.h"
#include "units.h"

#include <QtTest>
#include <functional>

using namespace corlith;

namespace {

// These messages are matched by their start only, through startsWith in the apply test, so a
// longer message that begins with one of them still passes.
const QString kPickTable = QString::fromUtf8("请选择数据表!");
const QString kPickField = QString::fromUtf8("请选择字段名!");
const QString kFillCondition = QString::fromUtf8("请填写条件!");
const QString kPickPicture = QString::fromUtf8("请选择图片!");
const QString kOffPage = QString::fromUtf8("项目超出了页面");

// At 4 pixels per millimetre the 100 x 50 mm page of each Scene measures 400 x 200 pixels. Every
// millimetre value typed into a case is turned into pixels at this rate.
constexpr double kPpm = 4;  // designer pixels per millimetre in these scenes

// A 100 x 50 mm page with selected elements of one kind, each at (20, 20) 200 x 100 pixels.
struct Scene {
    // The scene is named "m" and its page is 100 mm wide and 50 mm high. Every case is checked
    // against this page unless the apply loop turns it to landscape.
    TprintScene scene{QStringLiteral("m"), 100, 50};
    // A count of 0 leaves nothing selected, which is how the no-selection row of the tab test is
    // built. Every created element gets the same box, so one check of what was written holds for
    // each of them.
    explicit Scene(TToolType kind, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // The pointer that AddTool returns is the one that is selected here and then read and
            // checked by the tests.
            TCustomTool* tool = scene.AddTool(CreateTool(kind));
            tool->SetBounds(20, 20, 200, 100);
            scene.SelectList.Add(tool);
        }
    }
    // Dereferences the first selected element without checking it, so it is only meaningful for a
    // Scene built with a count of at least one.
    TCustomTool& first() const { return *scene.SelectList.First(); }
};

// One row: the element kind, a change to the values the element filled, and either the fault
// expected (nothing written) or a check of what was written.
struct Case {
    // The name is printed in failure messages. It is also compared literally by the landscape
    // special case in the apply loop, so renaming that row loses its page setup.
    const char* name;
    TToolType kind;
    // Runs on every selected element before the model is built, so Fill reads the changed element.
    // When it is empty, the elements stay as CreateTool made them.
    std::function<void(TCustomTool&)> setUp;
    // Edits the values that Fill returned, the way a user would edit the dialog's controls before
    // applying.
    std::function<void(PropertyValues&)> change;
    // Compared with startsWith, so this only has to be the opening of the message.
    QString fault;  // a start of the message; empty: applied
    // The tab the fault must bring forward, or -1 when no tab is expected. That covers the applied
    // rows and the unreadable picture.
    int tab;
    // The control that must receive focus on a fault. PropertyField::None is used where the fault
    // names no single control.
    PropertyField focus;
    // Called on each selected element after a successful Apply. Fault rows leave it empty and
    // never reach it.
    std::function<bool(const TCustomTool&)> written;
};

// Casts without checking the element's kind, so the row's kind must create a T for the reads
// inside written to be valid.
template <typename T>
const T& as(const TCustomTool& tool)
{
    return static_cast<const T&>(tool);
}

// The rows run in order inside one test. Each row builds a fresh two-element scene, so no row sees
// another row's writes.
const Case kCases[] = {
    {"data without a table", ttText, {}, [](PropertyValues& v) { v.Data.Source = tsData; v.Data.TextTable.reset(); },
     kPickTable, TabData, PropertyField::None, {}},
    {"data without a field", ttText, {},
     [](PropertyValues& v) {
         // The source is data and a table is named, but the field is reset. The table check
         // therefore passes, and the field check is the one that reports.
         v.Data.Source = tsData;
         v.Data.TextTable = QStringLiteral("items");
         v.Data.TextField.reset();
     },
     kPickField, TabData, PropertyField::None, {}},
    {"data with table and field", ttText, {},
     [](PropertyValues& v) {
         // With both table and field given, the text is bound to them and its caption is expected
         // to become the field name, "qty".
         v.Data.Source = tsData;
         v.Data.TextTable = QStringLiteral("items");
         v.Data.TextField = QStringLiteral("qty");
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) {
         const auto& text = as<TptText>(t);
         return text.TextSource() == tsData && text.Grid == QLatin1String("items") &&
                text.Field == QLatin1String("qty") && text.Caption() == QLatin1String("qty");
     }},
    {"sum without a field", ttBarCode, {},
     [](PropertyValues& v) {
         // A barcode is given the sum source with no field. It is expected to give the same field
         // fault as a text element.
         v.Data.Source = tsSum;
         v.Data.SumTable = QStringLiteral("items");
         v.Data.SumField.reset();
     },
     kPickField, TabData, PropertyField::None, {}},
    {"sum in capitals names field and kind", ttText, {},
     [](PropertyValues& v) {
         v.Data.Source = tsSum;
         v.Data.SumTable = QStringLiteral("items");
         v.Data.SumField = QStringLiteral("amount");
         // SumType 1 is expected to append a fixed suffix after the field name in the caption. The
         // table is stored in Grid, just as for the data source.
         v.Data.SumType = 1;
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) {
         const auto& text = as<TptText>(t);
         return text.Caption() == QStringLiteral("amount") + QString::fromUtf8("合计（货币大写）") && text.SumType == 1 &&
                text.Grid == QLatin1String("items");
     }},
    {"condition of blanks only", ttText, {},
     [](PropertyValues& v) {
         v.Data.Source = tsCondition;
         v.Data.ConditionTable = QStringLiteral("items");
         // The condition holds only a space, a newline and a tab. That counts as blank, so the
         // fault names the Data tab and puts focus on the Condition control.
         v.Data.Condition = QStringLiteral(" \n\t ");
     },
     kFillCondition, TabData, PropertyField::Condition, {}},
    {"date and time", ttText, {},
     [](PropertyValues& v) {
         v.Data.Source = tsDateTime;
         // The caption is expected to be a fixed prefix followed directly by the chosen format,
         // here "hh:mm".
         v.Data.DateFormat = QStringLiteral("hh:mm");
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) { return t.Caption() == QString::fromUtf8("日期hh:mm"); }},
    {"a data fault writes nothing else", ttText, {},
     [](PropertyValues& v) {
         // The pen width and left position are changed together with a data fault. Because the
         // fault stops the Apply, neither change may reach the elements; the loop checks the box
         // and a pen width of 1.
         v.Data.Source = tsData;
         v.Data.TextTable.reset();
         v.Look.PenWidth = 7;
         v.Position.Left = QStringLiteral("30");
     },
     kPickTable, TabData, PropertyField::None, {}},
    {"left of the page", ttText, {}, [](PropertyValues& v) { v.Position.Left = QStringLiteral("-1"); }, kOffPage,
     TabPosition, PropertyField::Left, {}},
    {"above the page", ttGrid, {}, [](PropertyValues& v) { v.Position.Top = QStringLiteral("-0.02"); }, kOffPage,
     TabPosition, PropertyField::Top, {}},
    {"beyond the right edge", ttImage, {},
     [](PropertyValues& v) {
         // Left 50 plus width 50.02 reaches 100.02 mm, two hundredths past the 100 mm page. The
         // fault focuses Width because the width carries the box over the edge. The rows before it
         // refuse a left of -1 and a top of -0.02 in the same way. The row after it refuses a
         // height of 46 because the box's top plus 46 mm passes the 50 mm page height.
         v.Position.Left = QStringLiteral("50");
         v.Position.Width = QStringLiteral("50.02");
     },
     kOffPage, TabPosition, PropertyField::Width, {}},
    {"below the bottom edge", ttShape, {}, [](PropertyValues& v) { v.Position.Height = QStringLiteral("46"); }, kOffPage,
     TabPosition, PropertyField::Height, {}},
    {"at the edge within the shown hundredth", ttText, {},
     [](PropertyValues& v) {
         // Left 50 plus width 50.01 reaches 100.01 mm and is accepted, while 100.02 was refused.
         // The check lets through an excess that two shown decimals cannot display.
         v.Position.Left = QStringLiteral("50");
         v.Position.Width = QStringLiteral("50.01");
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) {
         // The expected pixels come from MmToPixels with the same margin and minimum-size
         // arguments. The written box therefore goes through that same conversion.
         return t.Left() == MmToPixels(50, -kBoxMargin, 1, kPpm) && t.Width() == MmToPixels(50.01, kMinBoxSize, 1, kPpm);
     }},
    {"a box left as filled is not checked", ttText, [](TCustomTool& t) { t.SetLeft(-400); },
     [](PropertyValues& v) { v.Look.PenWidth = 3; }, {}, -1, PropertyField::None,
     [](const TCustomTool& t) { return t.Left() == -400 && t.Pen().Width == 3; }},
    {"a landscape page swaps width and height", ttText, {},
     [](PropertyValues& v) { v.Position.Width = QStringLiteral("55"); }, {}, -1, PropertyField::None,
     [](const TCustomTool& t) { return t.Width() == MmToPixels(55, kMinBoxSize, 1, kPpm); }},
    {"look keeps what no list chose", ttText, [](TCustomTool& t) { t.SetAlignment(7); },
     [](PropertyValues& v) {
         // An alignment of -1 means no entry was chosen in the list, so the element keeps the 7 it
         // was given in setUp. Pen style list index 4 is expected to be written as Qt::DotLine.
         v.Look.Alignment = -1;
         v.Look.PenStyle = 4;
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) { return t.Alignment() == 7 && t.Pen().Style == Qt::DotLine; }},
    {"a width left as shown keeps its fractions", ttGrid,
     [](TCustomTool& t) {
         // The cast is unchecked because this row's kind is ttGrid.
         auto& grid = static_cast<TptGrid&>(t);
         grid.SetColCount(2);
         // Both columns hold 12.4, but only column 1's width text is edited afterwards.
         grid.Column(0).Width = 12.4;
         grid.Column(1).Width = 12.4;
     },
     [](PropertyValues& v) { v.Grid.Columns[1].Width = QStringLiteral("12.6"); }, {}, -1, PropertyField::None,
     [](const TCustomTool& t) {
         const auto& grid = as<TptGrid>(t);
         // Column 0's text was left as Fill made it, so its stored 12.4 stays. Column 1's typed
         // 12.6 is stored as the whole number 13.
         return grid.Column(0).Width == 12.4 && grid.Column(1).Width == 13;
     }},
    {"column alignment words", ttGrid, [](TCustomTool& t) { static_cast<TptGrid&>(t).SetColCount(1); },
     [](PropertyValues& v) {
         // A word from the alignment list is written as code 8. A word not in the list leaves
         // DataAlign at the value a newly made column has.
         v.Grid.Columns[0].HeadAlign = QString::fromUtf8("右下");
         v.Grid.Columns[0].DataAlign = QStringLiteral("no such word");
     },
     {}, -1, PropertyField::None,
     [](const TCustomTool& t) {
         const auto& grid = as<TptGrid>(t);
         // The comparison uses a default-constructed TptGridColumn, so the test follows whatever
         // default the column type sets.
         return grid.Column(0).HeadAlign == 8 && grid.Column(0).DataAlign == TptGridColumn().DataAlign;
     }},
    {"a barcode prints at the position's turn", ttBarCode, {}, [](PropertyValues& v) { v.Position.Angle = 2; }, {}, -1,
     PropertyField::None,
     [](const TCustomTool& t) {
         const auto& barcode = as<TptBarCode>(t);
         // Turn index 2 gives r180, and the text position follows it as 2, while the zoom is set
         // to 100. In the next row, density list index 2 is expected to be stored as Modul 3, one
         // above the index.
         return barcode.Angle() == r180 && barcode.ShowTextPosition() == 2 && barcode.Zoom() == 100;
     }},
    {"density list index", ttBarCode, {}, [](PropertyValues& v) { v.Barcode.Modul = 2; }, {}, -1, PropertyField::None,
     [](const TCustomTool& t) { return as<TptBarCode>(t).Modul() == 3; }},
    {"local picture that cannot be read", ttImage, {},
     [](PropertyValues& v) {
         // Picture source 3 takes a local path. A path that cannot be read gives the picture fault
         // with no tab to bring forward; the loop skips its unchanged-box check for images.
         v.Picture.Source = 3;
         v.Picture.File = QStringLiteral("/nonexistent/picture.jpg");
     },
     kPickPicture, -1, PropertyField::None, {}},
};

} // namespace

class PropertyModelTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the tab indexes Shows reports in enum order, the tab brought to the front,
    // and the window caption.
    void tabsFollowTheElementKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("front");
        QTest::addColumn<QString>("caption");
        QTest::addRow("text") << int(ttText) << QList<int>{TabGeneral, TabLook, TabPosition, TabData} << int(TabData)
                              << QString::fromUtf8("项目属性-[文字]");
        QTest::addRow("table") << int(ttGrid) << QList<int>{TabGeneral, TabLook, TabPosition, TabGrid, TabColumns}
                               << int(TabGrid) << QString::fromUtf8("项目属性-[表格]");
        QTest::addRow("shape") << int(ttShape) << QList<int>{TabGeneral, TabLook, TabPosition, TabShape}
                               << int(TabShape) << QString::fromUtf8("项目属性-[形状]");
        QTest::addRow("barcode") << int(ttBarCode)
                                 << QList<int>{TabGeneral, TabLook, TabPosition, TabData, TabBarcode}
                                 << int(TabBarcode) << QString::fromUtf8("项目属性-[条码]");
        QTest::addRow("picture") << int(ttImage) << QList<int>{TabGeneral, TabLook, TabPosition, TabPicture}
                                 << int(TabPicture) << QString::fromUtf8("项目属性-[图片]");
        // With no selection, only the general tab is shown, and the caption ends in its own label.
        QTest::addRow("nothing selected") << int(ttNone) << QList<int>{TabGeneral} << int(TabGeneral)
                                          << QString::fromUtf8("项目属性-[未知]");
    }

    void tabsFollowTheElementKind()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, shown);
        QFETCH(int, front);
        QFETCH(QString, caption);
        // For ttNone, the scene is built with a count of 0, so nothing is selected and the ttText
        // argument creates nothing.
        Scene s(kind == ttNone ? ttText : TToolType(kind), kind == ttNone ? 0 : 1);
        TToolPropertyModel model(s.scene, kPpm, kPpm);
        // Every tab index from 0 to kPropertyTabCount - 1 is asked in turn, so the collected list
        // is in enum order and compares directly with the row's list.
        QList<int> tabs;
        for (int i = 0; i < kPropertyTabCount; ++i)
            if (model.Shows(PropertyTab(i)))
                tabs << i;
        QCOMPARE(tabs, shown);
        QCOMPARE(int(model.Tabs().Front), front);
        QCOMPARE(model.Tabs().Caption, caption);
    }

    // Values the element filled, changed as a user would, then applied to every selected element.
    void applyingChecksThenWritesEverySelectedElement()
    {
        for (const Case& c : kCases) {
            // Two elements are used so that Apply is checked to write every selected element, not
            // only the first.
            Scene s(c.kind, 2);
            if (std::string_view(c.name) == "a landscape page swaps width and height") {
                // This row's label is 50 wide and 100 high. Turned to landscape it becomes 100
                // wide, so the typed 55 mm width fits only because the sides are swapped.
                s.scene.Orientation = poLandscape;
                s.scene.LbWidth = 50;
                s.scene.LbHeight = 100;
            }
            // Runs before the model is made, so Fill reads the set-up values. An example is the
            // row that moves each element to -400 pixels: it is still applied, because its
            // position texts are left as filled and so are not checked.
            for (TCustomTool* tool : s.scene.SelectList)
                if (c.setUp)
                    c.setUp(*tool);
            TToolPropertyModel model(s.scene, kPpm, kPpm);
            PropertyValues values = model.Fill();
            c.change(values);
            // The second selected element is snapshotted before Apply. A fault row can then show
            // that not even the last element was written.
            const TCustomTool& last = *s.scene.SelectList[1];
            const QRect boxBefore(last.Left(), last.Top(), last.Width(), last.Height());
            const QString captionBefore = last.Caption();
            // An empty optional means the values were applied. A fault carries its message, tab
            // and focus.
            const std::optional<PropertyError> error = model.Apply(values);
            if (c.fault.isEmpty()) {
                // On an unexpected fault, the row name and the fault's message are printed
                // together.
                QVERIFY2(!error, qPrintable(QStringLiteral("%1: %2").arg(c.name, error ? error->Message : QString())));
                for (const TCustomTool* tool : s.scene.SelectList)
                    QVERIFY2(c.written(*tool), c.name);
                // Applied rows stop here. The checks below are for fault rows only.
                continue;
            }
            QVERIFY2(error, c.name);
            QVERIFY2(error->Message.startsWith(c.fault), qPrintable(QStringLiteral("%1: %2").arg(c.name, error->Message)));
            QVERIFY2(error->Tab == c.tab, c.name);
            QVERIFY2(error->Focus == c.focus, c.name);
            // Picture rows skip the unchanged-box check.
            if (c.kind != ttImage) {
                // Checked faults come before anything is written.
                QVERIFY2(QRect(last.Left(), last.Top(), last.Width(), last.Height()) == boxBefore, c.name);
                // A fresh element here has pen width 1, so the 7 from the data-fault row would
                // show if it had been written.
                QVERIFY2(last.Caption() == captionBefore && last.Pen().Width == 1, c.name);
            }
        }
    }

    // After a turn the position tab shows the box as it is now, so that applying again keeps it.
    void applyingTwiceKeepsATurnedBox()
    {
        Scene s(ttText);
        TToolPropertyModel model(s.scene, kPpm, kPpm);
        PropertyValues values = model.Fill();
        // A quarter turn of the 200 x 100 pixel box.
        values.Position.Angle = r090;
        QVERIFY(!model.Apply(values));
        // The box as the first Apply left it.
        const QRect turned(s.first().Left(), s.first().Top(), s.first().Width(), s.first().Height());
        // The dialog shows the box's new texts; the turn stays as chosen.
        const PositionValues shown = model.ShownPosition();
        // The four position texts are replaced by those the model shows now, and the angle keeps
        // the r090 already applied. The second Apply must then leave the box exactly where the
        // first put it.
        values.Position = {shown.Left, shown.Top, shown.Width, shown.Height, r090};
        QVERIFY(!model.Apply(values));
        QCOMPARE(QRect(s.first().Left(), s.first().Top(), s.first().Width(), s.first().Height()), turned);
    }
};

QTEST_MAIN(PropertyModelTest)
#include "test_property_model.moc"
