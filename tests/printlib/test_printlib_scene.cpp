/*
 * Checks the print elements (text, barcode, grid, image), the element list and the scene that owns
 * them. Element tests cover class defaults, scaling by a factor with integer truncation and
 * saturation, quarter turns that swap the box about its centre, setters that ignore out-of-range
 * values, and the repaint and move callbacks. TptToolList holds pointers without owning them and
 * throws TIndexError for bad indexes. TprintScene owns the elements added through AddTool:
 * SetViewScale passes its scale to every element, and NewScene and FreeTool delete elements and
 * take them out of SelectList. Image cases cover loading from a file, keeping JPEG bytes and
 * turning a picture.
 */
#include "scene.h"
#include "testsupport.h"

#include <QtTest>
#include <climits>

using namespace corlith;

// Lets TRotation serve as a QTest data column type and a QFETCH target.
Q_DECLARE_METATYPE(corlith::TRotation)

namespace {

// Gathers an element's bounds into one QRect, so a single comparison covers position and size.
QRect box(const TCustomTool& t) { return QRect(t.Left(), t.Top(), t.Width(), t.Height()); }

} // namespace

class SceneTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void elementsStartWithTheirClassDefaults()
    {
        TptText text;
        QCOMPARE(box(text), QRect(0, 0, 121, 30));
        QCOMPARE(text.Pen(), (TPen{clBlack, 1, Qt::SolidLine}));
        QCOMPARE(text.Brush(), (TBrush{clWhite, Qt::SolidPattern}));
        // The font is compared in its text form, which packs name, size and the remaining
        // attributes into one string.
        QCOMPARE(FontToText(text.Font()), QString::fromUtf8("宋体,9,-16777208,134,0,0,0,0,"));
        QVERIFY(text.Transparent());
        QVERIFY(text.ItemVisible);
        QVERIFY(!text.ShowBorder());
        QCOMPARE(text.Alignment(), 1);

        TptBarCode bar;
        QCOMPARE(box(bar), QRect(0, 0, 240, 120));
        QVERIFY(bar.ShowText());
        QCOMPARE(bar.Modul(), 1);
        QCOMPARE(bar.Zoom(), 0.0);

        TptGrid grid;
        QCOMPARE(box(grid), QRect(0, 0, 280, 200));
        QVERIFY(grid.ShowBorder());
        QCOMPARE(grid.RowCount(), 10);
        QCOMPARE(grid.ColCount(), 5);
        QCOMPARE(grid.SumText, QString::fromUtf8("本页小计"));
        QCOMPARE(grid.TotalText, QString::fromUtf8("合计"));
        QCOMPARE(grid.SumCol, 1);
        QCOMPARE(grid.GridHeadRow, 0);
        QCOMPARE(grid.Column(0).Width, 10.0);
        QCOMPARE(grid.Column(0).HeadAlign, 4);
        QCOMPARE(grid.Column(0).Precision, -1);

        TptImage image;
        QCOMPARE(box(image), QRect(0, 0, 121, 121));
        QVERIFY(!image.Picture().HasGraphic());
    }

    void scaleMovesAndResizesTheBox_data()
    {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QRect>("after");
        // The expected boxes agree with size = (w - 14) * to / from + 14 and position = (x + 7) *
        // to / from - 7, truncated toward zero. For example, 121 at factor 2 gives 107 * 2 + 14 =
        // 228, and 93 gives 100 * 2 - 7 = 193.
        QTest::addRow("1 to 2") << QRect(93, 93, 121, 30) << 1.0 << 2.0 << QRect(193, 193, 228, 46);
        QTest::addRow("2 back to 1") << QRect(193, 193, 228, 46) << 2.0 << 1.0 << QRect(93, 93, 121, 30);
        // Width 21 at 1.5 gives 7 * 1.5 + 14 = 24.5, which truncates to 24. Position 0 gives 7 *
        // 1.5 - 7 = 3.5, which truncates to 3.
        QTest::addRow("truncates toward zero") << QRect(0, 0, 21, 21) << 1.0 << 1.5 << QRect(3, 3, 24, 24);
        // Position -20 at 0.5 gives -13 * 0.5 - 7 = -13.5, which truncates toward zero to -13.
        // Width 14 stays 14.
        QTest::addRow("negative positions truncate toward zero") << QRect(-20, -20, 14, 14) << 1.0 << 0.5
                                                                 << QRect(-13, -13, 14, 14);
        // A target scale of 0 is taken as 1, so the box stays as it was.
        QTest::addRow("zero counts as one") << QRect(93, 93, 121, 30) << 1.0 << 0.0 << QRect(93, 93, 121, 30);
    }

    void scaleMovesAndResizesTheBox()
    {
        QFETCH(QRect, before);
        QFETCH(double, from);
        QFETCH(double, to);
        TptText text;
        text.SetScale(from);
        text.SetBounds(before.x(), before.y(), before.width(), before.height());
        text.SetScale(to);
        QTEST(box(text), "after");
        QCOMPARE(text.Scale(), to == 0 ? 1.0 : to);
    }

    void scalingFarBoxesSaturatesInsteadOfOverflowing()
    {
        TptText text;
        // Scaling left INT_MAX - 10 by 8 would overflow int, so it clamps to INT_MAX. Top INT_MIN
        // + 3 clamps to INT_MIN, and width INT_MAX stays INT_MAX. Height 14 stays 14, since (14 -
        // 14) * 8 + 14 = 14.
        text.SetBounds(INT_MAX - 10, INT_MIN + 3, INT_MAX, 14);
        text.SetScale(8);
        QCOMPARE(text.Left(), INT_MAX);
        QCOMPARE(text.Top(), INT_MIN);
        QCOMPARE(text.Width(), INT_MAX);
        QCOMPARE(text.Height(), 14);
        // A quarter turn swaps width and height without overflowing, even at INT_MAX.
        text.SetAngle(r090);
        QCOMPARE(text.Width(), 14);
        QCOMPARE(text.Height(), INT_MAX);
    }

    void scaleLeavesThePenWidth()
    {
        TptText text;
        text.SetPen({clBlack, 3, Qt::SolidLine});
        text.SetScale(4);
        // Scaling changes only the box; the pen width stays 3.
        QCOMPARE(text.Pen().Width, 3);
    }

    void turningBetweenHorizontalAndVerticalSwapsTheBoxAboutItsCentre_data()
    {
        QTest::addColumn<TRotation>("first");
        QTest::addColumn<TRotation>("second");
        QTest::addColumn<QRect>("after");
        // Turning (100, 100, 121, 30) to 90 swaps it to 30 by 121 about its centre. Left moves by
        // 91 / 2 = 45 to 145 and top by -45 to 55. From 90 to 270 the box is already vertical, so
        // nothing changes.
        QTest::addRow("none, 90, 270") << r090 << r270 << QRect(145, 55, 30, 121);
        QTest::addRow("none, 90, back to none") << r090 << rNone << QRect(100, 100, 121, 30);
        QTest::addRow("none, 180, 180") << r180 << r180 << QRect(100, 100, 121, 30);
        QTest::addRow("none, 270, 180") << r270 << r180 << QRect(100, 100, 121, 30);
    }

    void turningBetweenHorizontalAndVerticalSwapsTheBoxAboutItsCentre()
    {
        QFETCH(TRotation, first);
        QFETCH(TRotation, second);
        TptText text;
        text.SetBounds(100, 100, 121, 30);
        text.SetAngle(first);
        if (first == r090)
            QCOMPARE(box(text), QRect(145, 55, 30, 121));
        text.SetAngle(second);
        QTEST(box(text), "after");
        QCOMPARE(text.Angle(), second);
    }

    void outOfRangeValuesLeaveThePropertyAsItIs()
    {
        TptBarCode bar;
        // Alignment accepts 4 and silently ignores 9 and -1, as BarType accepts 22 but not 23 or
        // -1.
        bar.SetAlignment(4);
        bar.SetAlignment(9);
        bar.SetAlignment(-1);
        QCOMPARE(bar.Alignment(), 4);
        bar.SetBarType(22);
        bar.SetBarType(23);
        bar.SetBarType(-1);
        QCOMPARE(bar.BarType(), 22);
        // A cast value outside the rotations is ignored, leaving rNone.
        bar.SetAngle(static_cast<TRotation>(4));
        QCOMPARE(bar.Angle(), rNone);
    }

    void boxesNeverGetSmallerThanTheMargins()
    {
        TptText text;
        text.SetBounds(5, 6, 3, -40);
        // Width 3 and height -40 are both raised to 14.
        QCOMPARE(box(text), QRect(5, 6, 14, 14));
    }

    void columnCountKeepsTheFirstColumns()
    {
        TptGrid grid;
        for (int i = 0; i < 5; ++i)
            grid.Column(i).Field = QStringLiteral("f%1").arg(i);
        // Growing adds columns with the default width 10 and no field. Shrinking keeps the first
        // columns with their fields, so growing and shrinking back loses nothing among them.
        grid.SetColCount(7);
        QCOMPARE(grid.ColCount(), 7);
        QCOMPARE(grid.Column(6).Width, 10.0);
        QVERIFY(grid.Column(6).Field.isEmpty());
        grid.SetColCount(5);
        QCOMPARE(grid.ColCount(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(grid.Column(i).Field, QStringLiteral("f%1").arg(i));
        // Counts clamp to TptGrid::kMaxCount above and to 0 below.
        grid.SetColCount(100000);
        QCOMPARE(grid.ColCount(), TptGrid::kMaxCount);
        grid.SetColCount(-3);
        QCOMPARE(grid.ColCount(), 0);
    }

    void lookChangesRepaintAndStoredValuesDoNot()
    {
        TptGrid grid;
        int repaints = 0;
        int moves = 0;
        grid.OnRepaint = [&] { ++repaints; };
        grid.OnBoundsChanged = [&] { ++moves; };
        grid.SetColCount(3);
        grid.SetShowHead(false);
        // An ignored value changes nothing, so no repaint is requested.
        grid.SetAlignment(9);  // ignored: nothing to repaint
        QCOMPARE(repaints, 2);
        // ShowSum and SumCol are plain fields: assigning them fires no callback.
        grid.ShowSum = true;
        grid.SumCol = 3;
        QCOMPARE(repaints, 2);
        grid.SetBounds(1, 2, 300, 300);
        // Setting identical bounds a second time reports no move, so moves stays 1.
        grid.SetBounds(1, 2, 300, 300);
        QCOMPARE(moves, 1);
    }

    void toolListRefusesIndexesOutsideTheList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addRow("negative") << -1;
        QTest::addRow("one past the end") << 2;
    }

    void toolListRefusesIndexesOutsideTheList()
    {
        QFETCH(int, index);
        TptText a;
        TptText b;
        TptToolList list;
        list.Add(&a);
        list.Add(&b);
        // Both indexing and Delete throw for -1 and for Count(), and a failed Delete leaves both
        // elements in place.
        QVERIFY_THROWS_EXCEPTION(TIndexError, list[index]);
        try {
            list.Delete(index);
            QFAIL("no error raised");
        } catch (const TIndexError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString::fromUtf8("下标越界!"));
        }
        QCOMPARE(list.Count(), 2);
    }

    void toolListFindsRemovesAndSwapsWithoutFreeing()
    {
        TptText a;
        TptText b;
        TptText c;
        TptToolList list;
        QCOMPARE(list.First(), nullptr);
        QCOMPARE(list.Last(), nullptr);
        // Add returns the new index and accepts the same pointer twice.
        QCOMPARE(list.Add(&a), 0);
        QCOMPARE(list.Add(&b), 1);
        QCOMPARE(list.Add(&a), 2);
        QCOMPARE(list.IndexOf(&a), 0);
        QCOMPARE(list.IndexOf(&c), -1);
        // Remove takes out only the first occurrence, leaving [b, a]; removing an absent pointer
        // does nothing.
        list.Remove(&a);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list[1], &a);
        list.Remove(&c);
        list.Exchange(0, 1);
        QCOMPARE(list.First(), &a);
        QCOMPARE(list.Last(), &b);
        // The elements live on the stack, so Clear must only drop the pointers and not delete
        // them.
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

    void viewRotateReportsQuarterTurnsFromTheOldValue_data()
    {
        QTest::addColumn<TRotation>("from");
        QTest::addColumn<TRotation>("to");
        QTest::addColumn<int>("num");
        // The report counts quarter turns forward from the old value: 90 to none passes 180 and
        // 270, giving 3. Setting the same value calls nothing, so reported stays -1.
        QTest::addRow("270 to 90") << r270 << r090 << 2;
        QTest::addRow("90 to 270") << r090 << r270 << 2;
        QTest::addRow("90 to none") << r090 << rNone << 3;
        QTest::addRow("none to 90") << rNone << r090 << 1;
        QTest::addRow("same value reports nothing") << r180 << r180 << -1;
    }

    void viewRotateReportsQuarterTurnsFromTheOldValue()
    {
        QFETCH(TRotation, from);
        QFETCH(TRotation, to);
        TprintScene scene(QStringLiteral("m"), 210, 297);
        scene.SetViewRotate(from);
        int reported = -1;
        scene.OnChangeRotate = [&](TprintScene& sender, int num) {
            QCOMPARE(&sender, &scene);
            reported = num;
        };
        scene.SetViewRotate(to);
        QTEST(reported, "num");
        QCOMPARE(scene.ViewRotate(), to);
    }

    void viewScaleRescalesEveryElementAndReports()
    {
        TprintScene scene(QStringLiteral("m"), 210, 297);
        TCustomTool* a = scene.AddTool(std::make_unique<TptText>());
        TCustomTool* b = scene.AddTool(std::make_unique<TptGrid>());
        a->SetBounds(93, 93, 121, 30);
        int reports = 0;
        scene.OnChangeScale = [&](TprintScene&) { ++reports; };
        // The view scale reaches every element: a's box changes exactly as in the single-element
        // scaling rows, and b's scale becomes 2. One report is made per change.
        scene.SetViewScale(2);
        QCOMPARE(box(*a), QRect(193, 193, 228, 46));
        QCOMPARE(b->Scale(), 2.0);
        QCOMPARE(reports, 1);
        // Scale 0 is taken as 1 and rescales the elements back to their original boxes.
        scene.SetViewScale(0);
        QCOMPARE(scene.ViewScale(), 1.0);
        QCOMPARE(box(*a), QRect(93, 93, 121, 30));
    }

    void newSceneFreesTheElementsAndResetsThePage()
    {
        TprintScene scene(QStringLiteral("m"), 100, 50);
        // A new scene's label width follows the page width given, with one label row and scale 1.
        QCOMPARE(scene.LbWidth, 100.0);
        QCOMPARE(scene.LbRowCount, 1);
        QCOMPARE(scene.ViewScale(), 1.0);
        bool freed = false;
        // The destructor sets the flag, proving that NewScene deletes the elements it owns rather
        // than just dropping them.
        struct Watched : TptText {
            bool* flag;
            explicit Watched(bool* f) : flag(f) {}
            ~Watched() override { *flag = true; }
        };
        scene.SelectList.Add(scene.AddTool(std::make_unique<Watched>(&freed)));
        scene.AddTool(std::make_unique<TptGrid>());
        scene.AddTool(std::make_unique<TptImage>());
        scene.Orientation = poLandscape;
        scene.LeftMargin = 4;
        scene.LbColCount = 3;
        QString renamed;
        scene.OnChangeWayName = [&](TprintScene& s) { renamed = s.WayName(); };

        // NewScene empties both lists, resets the page to 210 by 297 portrait with zero margins
        // and one label column, and renames the scene, firing OnChangeWayName.
        scene.NewScene();
        QVERIFY(freed);
        QCOMPARE(scene.ToolList().Count(), 0);
        QCOMPARE(scene.SelectList.Count(), 0);
        QCOMPARE(scene.WayName(), QString::fromUtf8("新建方案"));
        QCOMPARE(renamed, scene.WayName());
        QCOMPARE(scene.Orientation, poPortrait);
        QCOMPARE(scene.Width, 210.0);
        QCOMPARE(scene.Height, 297.0);
        QCOMPARE(scene.LbWidth, 210.0);
        QCOMPARE(scene.LbHeight, 297.0);
        QCOMPARE(scene.LeftMargin, 0.0);
        QCOMPARE(scene.LbColCount, 1);
    }

    void freeingAnElementTakesItOutOfBothLists()
    {
        TprintScene scene(QStringLiteral("m"), 210, 297);
        TCustomTool* a = scene.AddTool(std::make_unique<TptText>());
        TCustomTool* b = scene.AddTool(std::make_unique<TptText>());
        scene.SelectList.Add(a);
        scene.SelectList.Add(b);
        // FreeTool removes the element from ToolList and SelectList alike, keeping the others in
        // order.
        scene.FreeTool(a);
        QCOMPARE(scene.ToolList().Count(), 1);
        QCOMPARE(scene.ToolList()[0], b);
        QCOMPARE(scene.SelectList.Count(), 1);
        QCOMPARE(scene.SelectList[0], b);
    }

    void clearToolTimesResetsThePagingCounters()
    {
        TprintScene scene(QStringLiteral("m"), 210, 297);
        TCustomTool* a = scene.AddTool(std::make_unique<TptText>());
        a->CurRow = 5;
        a->TimesPerPage = 2;
        a->RowsPerPage = 9;
        // Each element's paging counters go back to 0.
        scene.ClearToolTimes();
        QCOMPARE(a->CurRow, 0);
        QCOMPARE(a->TimesPerPage, 0);
        QCOMPARE(a->RowsPerPage, 0);
    }

    void imageSourceZeroTakesThePictureFromItsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pic.png"));
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();

        TptImage image;
        image.PicFile = path;
        // Source 1 does not load the file. Source 0 does, and for a PNG leaves Jpeg empty.
        image.SetPicDataSource(1);
        QVERIFY(!image.Picture().HasGraphic());
        image.SetPicDataSource(0);
        QCOMPARE(image.Picture().Image.size(), QSize(3, 2));
        QVERIFY(image.Picture().Jpeg.isEmpty());
        image.PicFile = broken;
        // A file that is not a picture leaves the earlier picture in place.
        image.SetPicDataSource(0);
        QCOMPARE(image.Picture().Image.size(), QSize(3, 2));
        // A device that never ends is not read at all.
        image.PicFile = QStringLiteral("/dev/zero");
        // /dev/zero is never read, so the earlier 3 by 2 picture stays.
        image.SetPicDataSource(0);
        QCOMPARE(image.Picture().Image.size(), QSize(3, 2));
    }

    void jpegFileKeepsItsBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pic.jpg"));
        QImage picture(5, 4, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(path, "JPEG", 31));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        TptImage image;
        QVERIFY(image.LoadPictureFile(path));
        // For a JPEG the file's bytes are kept unchanged, and the decoded image is also available.
        QCOMPARE(image.Picture().Jpeg, file.readAll());
        QCOMPARE(image.Picture().Image.size(), QSize(5, 4));
    }

    void imageRotateTurnsCounterClockwise()
    {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 0));
        image.setPixel(1, 0, qRgb(0, 0, 255));
        // Turning 2 by 1 gives 1 by 2, with the right-hand pixel moving to the top.
        TptImage::Rotate(image);
        QCOMPARE(image.size(), QSize(1, 2));
        // The right end goes up.
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(0, 1), qRgb(255, 0, 0));
    }
};

// QTEST_MAIN supplies the application object and runs each private slot in order.
QTEST_MAIN(SceneTest)
#include "test_printlib_scene.moc"
