// The design-time look of the elements and the mouse rules of one element, without a window:
// text placement by alignment and turn, letter spacing, the ten zones, handle drags with their
// minimum, table column edges, and what each element paints.
#include "printengine.h"
#include "testsupport.h"
#include "toolmouse.h"
#include "toolpaint.h"
#include "tools.h"
#include "toolview.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>
#include <climits>

using namespace corlith;

namespace {

// Paints the element onto a white image of exactly the element's size, so pixel coordinates are
// the element's own; mmPixel is the pixels-per-millimetre passed to PaintTool, 96 dpi by default.
QImage paintOf(const TCustomTool& tool, double mmPixel = 96 / 25.4)
{
    QImage image(tool.Width(), tool.Height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintTool(p, tool, mmPixel);
    return image;
}

// Counts the pixels exactly equal to color; both ends of area are inclusive, so area has to lie
// inside the image.
int countColor(const QImage& image, const QRect& area, QColor color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == color)
                ++n;
    return n;
}

// Counts dark pixels (grey below 128) of any hue, which tells drawn lines or text apart from the
// white fill.
int countInk(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Records what the designer would be told.
class RecordingHandlers : public TToolHandlers {
public:
    // How many times each notification reached the handlers; the tests read these counts to see
    // which notifications a view sent.
    int downs = 0;
    int moves = 0;
    int ups = 0;
    void ToolMouseDown(TToolView&, Qt::MouseButton, Qt::KeyboardModifiers) override { ++downs; }
    void ToolMoved(TToolView&) override { ++moves; }
    void ToolMouseUp(TToolView&, Qt::MouseButton) override { ++ups; }
    void ToolDoubleClick(TToolView&) override {}
};

// The global position comes from mapToGlobal of the local point, and sendEvent delivers the event
// at once, so the view has already handled it when the next line checks it.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The exact colours the paint checks look for: olive for the guide around a borderless element,
// red for the grab marks of a selected one.
const QColor kOlive(128, 128, 0);
const QColor kRed(255, 0, 0);

} // namespace

class ElementsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void textStartsWhereAlignmentAndTurnPlaceIt_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("angle");
        QTest::addColumn<QPoint>("origin");
        // A 100 x 40 box and a 61 x 13 text: odd text sizes show that each half is truncated on its own.
        const QPoint expected[4][9] = {
            {{0, 0}, {0, 14}, {0, 27}, {20, 0}, {20, 14}, {20, 27}, {39, 0}, {39, 14}, {39, 27}},
            {{0, 40}, {44, 40}, {87, 40}, {0, 50}, {44, 50}, {87, 50}, {0, 61}, {44, 61}, {87, 61}},
            {{100, 40}, {100, 26}, {100, 13}, {80, 40}, {80, 26}, {80, 13}, {61, 40}, {61, 26}, {61, 13}},
            {{100, 0}, {56, 0}, {13, 0}, {100, -10}, {56, -10}, {13, -10}, {100, -21}, {56, -21}, {13, -21}},
        };
        const char* names[] = {"none", "090", "180", "270"};
        // Thirty-six rows, four turns times nine alignments, named as turn/alignment, for example
        // "090/4".
        for (int angle = 0; angle < 4; ++angle)
            for (int alignment = 0; alignment < 9; ++alignment)
                QTest::addRow("%s/%d", names[angle], alignment) << alignment << angle << expected[angle][alignment];
    }
    void textStartsWhereAlignmentAndTurnPlaceIt()
    {
        QFETCH(int, alignment);
        QFETCH(int, angle);
        QFETCH(QPoint, origin);
        // From the unturned row: alignment / 3 chooses left, centre or right and alignment % 3
        // chooses top, middle or bottom. Centre x is 100 / 2 - 61 / 2 = 50 - 30 = 20, right x is
        // 100 - 61 = 39, middle y is 40 / 2 - 13 / 2 = 20 - 6 = 14 and bottom y is 40 - 13 = 27.
        QCOMPARE(TextOrigin(100, 40, 61, 13, alignment, static_cast<TRotation>(angle)), origin);
    }

    void centredTextOfTheExampleStartsAtTwentyFourteen()
    {
        // Alignment 4 is centre and middle: 100 / 2 - 60 / 2 = 20 and 40 / 2 - 12 / 2 = 14.
        QCOMPARE(TextOrigin(100, 40, 60, 12, 4, rNone), QPoint(20, 14));
    }

    // The rows show the extra space per gap is (W - tw) / (characters - 1), using integer
    // division: 40 / 4 = 10, 39 / 3 = 13 with the remainder dropped, and -10 / 2 = -5 when the
    // text is wider than the box. A single character gets the whole 40, while empty text or
    // spacing off gives 0.
    void letterSpacingSpreadsTheRestOfTheWidth_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("extra");
        QTest::addRow("five characters") << true << 100 << 60 << 5 << 10;
        QTest::addRow("one character takes all") << true << 100 << 60 << 1 << 40;
        QTest::addRow("empty text") << true << 100 << 0 << 0 << 0;
        QTest::addRow("off") << false << 100 << 60 << 5 << 0;
        QTest::addRow("wider than the box") << true << 50 << 60 << 3 << -5;
        QTest::addRow("remainder dropped") << true << 100 << 61 << 4 << 13;
    }
    void letterSpacingSpreadsTheRestOfTheWidth()
    {
        QFETCH(bool, on);
        QFETCH(int, W);
        QFETCH(int, tw);
        QFETCH(int, characters);
        QFETCH(int, extra);
        QCOMPARE(CharacterExtra(on, W, tw, characters), extra);
    }

    // A turn the wrong way would put the text outside its box, where the clip removes it.
    void turnedTextStaysInsideItsBoxForEveryPlacement()
    {
        FontSpec font;
        font.Size = 12;
        for (int angle = 0; angle < 4; ++angle) {
            for (int alignment = 0; alignment < 9; ++alignment) {
                QImage image(240, 240, QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter p(&image);
                const QRect R(20, 20, 200, 200);
                DrawToolText(p, R, font, QStringLiteral("WWWWW"), false, static_cast<TRotation>(angle), 1, false,
                             alignment);
                p.end();
                QVERIFY2(countInk(image, R) > 20, qPrintable(QStringLiteral("angle %1 alignment %2").arg(angle).arg(alignment)));
                // Ink anywhere in the image must equal ink inside R, so no pixel landed outside
                // the box; the count above 20 shows that something was drawn at all.
                QCOMPARE(countInk(image, image.rect()), countInk(image, R));
            }
        }
    }

    // For the eye: one text per turn and placement, with its work area outlined.
    void placementSheetIsSavedForInspection()
    {
        // Four columns (turns) by nine rows (alignments) of 130-pixel cells, each holding a
        // 110-pixel box; only the save is checked, and the picture is left in /tmp to be looked
        // at.
        QImage sheet(4 * 130, 9 * 130, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        FontSpec font;
        font.Size = 11;
        for (int angle = 0; angle < 4; ++angle) {
            for (int alignment = 0; alignment < 9; ++alignment) {
                const QRect R(angle * 130 + 10, alignment * 130 + 10, 110, 110);
                p.setPen(QColor(200, 200, 200));
                // Shrinking the rectangle by one pixel makes the one-pixel outline cover R's own
                // pixels rather than one more row and column.
                p.drawRect(R.adjusted(0, 0, -1, -1));
                DrawToolText(p, R, font, QStringLiteral("Ab%1").arg(alignment), false, static_cast<TRotation>(angle), 1,
                             false, alignment);
            }
        }
        p.end();
        QDir().mkpath(QStringLiteral("/tmp/shots-design"));
        QVERIFY(sheet.save(QStringLiteral("/tmp/shots-design/text_placement.png")));
    }

    void textGrowsWithTheViewScale()
    {
        FontSpec font;
        QImage one(400, 100, QImage::Format_ARGB32), two(400, 100, QImage::Format_ARGB32);
        one.fill(Qt::white);
        two.fill(Qt::white);
        {
            QPainter p(&one);
            DrawToolText(p, one.rect(), font, QStringLiteral("HHHH"), false, rNone, 1, false, 0);
            QPainter q(&two);
            DrawToolText(q, two.rect(), font, QStringLiteral("HHHH"), false, rNone, 2, false, 0);
        }
        // Doubling the scale doubles the glyphs in both directions, which gives about four times
        // the ink, so more than three times is required.
        QVERIFY(countInk(two, two.rect()) > 3 * countInk(one, one.rect()));
    }

    void zonesDecideTheDragAndTheCursor_data()
    {
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("operate");
        QTest::addColumn<int>("cursor");
        QTest::addRow("right middle") << 121 << 38 << QPoint(120, 19) << int(otRight) << int(Qt::SizeHorCursor);
        QTest::addRow("left middle") << 121 << 38 << QPoint(0, 19) << int(otLeft) << int(Qt::SizeHorCursor);
        QTest::addRow("bottom middle") << 121 << 38 << QPoint(60, 37) << int(otDown) << int(Qt::SizeVerCursor);
        QTest::addRow("top middle") << 121 << 38 << QPoint(60, 0) << int(otUp) << int(Qt::SizeVerCursor);
        QTest::addRow("top left") << 121 << 38 << QPoint(5, 5) << int(otLeftUp) << int(Qt::SizeFDiagCursor);
        QTest::addRow("top right") << 121 << 38 << QPoint(115, 5) << int(otRightUp) << int(Qt::SizeBDiagCursor);
        QTest::addRow("bottom right") << 121 << 38 << QPoint(115, 33) << int(otRightDown) << int(Qt::SizeFDiagCursor);
        QTest::addRow("bottom left") << 121 << 38 << QPoint(5, 33) << int(otLeftDown) << int(Qt::SizeBDiagCursor);
        QTest::addRow("inside") << 121 << 38 << QPoint(60, 19) << int(otMove) << int(Qt::SizeAllCursor);
        // At (7, 19) the point is past the corner zones yet not in the side-middle handle, so
        // there is no drag and the arrow cursor shows. In the 20 x 20 rows the zones overlap, and
        // the side middles win over the corners.
        QTest::addRow("margin beside a middle") << 121 << 38 << QPoint(7, 19) << int(otNone) << int(Qt::ArrowCursor);
        QTest::addRow("side middle beats corner") << 20 << 20 << QPoint(19, 10) << int(otRight) << int(Qt::SizeHorCursor);
        QTest::addRow("top middle beats corner") << 20 << 20 << QPoint(10, 3) << int(otUp) << int(Qt::SizeVerCursor);
    }
    void zonesDecideTheDragAndTheCursor()
    {
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(QPoint, at);
        QFETCH(int, operate);
        QFETCH(int, cursor);
        const ZoneHit hit = HitZone(W, H, at.x(), at.y());
        QCOMPARE(int(hit.Operate), operate);
        QCOMPARE(int(hit.Cursor), cursor);
    }

    void handlesResizeAndMoveWithTheFourteenPixelMinimum_data()
    {
        QTest::addColumn<int>("operate");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("box");
        const QPoint none;
        QTest::addRow("right to 3") << int(otRight) << QPoint(3, 0) << QRect(100, 100, 14, 38);
        QTest::addRow("right to 15") << int(otRight) << QPoint(15, 0) << QRect(100, 100, 15, 38);
        QTest::addRow("left until 10 remain") << int(otLeft) << QPoint(111, 0) << QRect(207, 100, 14, 38);
        QTest::addRow("left by 20") << int(otLeft) << QPoint(20, 0) << QRect(120, 100, 101, 38);
        QTest::addRow("bottom to 3") << int(otDown) << QPoint(0, 3) << QRect(100, 100, 121, 14);
        QTest::addRow("top until 10 remain") << int(otUp) << QPoint(0, 28) << QRect(100, 124, 121, 14);
        QTest::addRow("corner below the minimum") << int(otRightDown) << QPoint(3, 3) << QRect(100, 100, 14, 14);
        QTest::addRow("left top corner") << int(otLeftUp) << QPoint(-10, -5) << QRect(90, 95, 131, 43);
        QTest::addRow("move") << int(otMove) << QPoint(60, 25) << QRect(110, 105, 121, 38);
        Q_UNUSED(none);
    }
    void handlesResizeAndMoveWithTheFourteenPixelMinimum()
    {
        QFETCH(int, operate);
        QFETCH(QPoint, to);
        QFETCH(QRect, box);
        // With the box at (100, 100, 121, 38), resizes read the point in the element's own
        // coordinates: the right edge goes to x (width 15), while the left edge moves by x (20
        // gives left 120, width 101). A move uses the offset from the grab point (50, 20), so (60,
        // 25) shifts the box by (10, 5). Below 14 pixels the opposite edge is kept: a left drag to
        // 111 would leave 10, so the width is 14 at left 100 + 121 - 14 = 207.
        const ToolBox after = DraggedBox({100, 100, 121, 38}, static_cast<TOperateType>(operate), to.x(), to.y(), QPoint(50, 20));
        QCOMPARE(QRect(after.Left, after.Top, after.Width, after.Height), box);
    }

    void dragsAtTheEndsOfTheIntRangeSaturate()
    {
        const ToolBox far{INT_MAX - 20, INT_MIN + 5, 121, 38};
        // Left INT_MAX - 20 plus 100 stops at INT_MAX. Top INT_MIN + 5 moves by 0 - 10 and stops
        // at INT_MIN. The size is left alone.
        QCOMPARE(DraggedBox(far, otMove, 100, 0, QPoint(0, 10)), (ToolBox{INT_MAX, INT_MIN, 121, 38}));
        QCOMPARE(DraggedBox(far, otRight, INT_MAX, 0, QPoint()).Width, INT_MAX);
    }

    void tableColumnEdgesFollowTheWidthsInMillimetres()
    {
        TptGrid grid;
        grid.SetColCount(3);
        grid.Column(0).Width = 10;
        grid.Column(1).Width = 20;
        grid.Column(2).Width = 5;
        // Widths in millimetres times 4 pixels per millimetre, added from 8: 8 + 40 = 48 and 48 +
        // 80 = 128. The last edge is the given right side, 273, not 128 + 20.
        QCOMPARE(GridColumnEdges(grid, 8, 273, 4.0), (std::vector<int>{48, 128, 273}));
        QCOMPARE(GridColumnAt(grid, 4.0, 46), 0);
        QCOMPARE(GridColumnAt(grid, 4.0, 125), 1);
        // Columns are found by their right edge: 46 is near edge 48 and 125 is near edge 128,
        // while 90 is near neither, so it gives -1.
        QCOMPARE(GridColumnAt(grid, 4.0, 90), -1);
        for (int i = 0; i < 3; ++i)
            grid.Column(i).Width = 0;
        // With every width zero, the inner edges come out as 0 and the last edge is still 273.
        QCOMPARE(GridColumnEdges(grid, 8, 273, 4.0), (std::vector<int>{0, 0, 273}));
    }

    void tablePressesAColumnEdgeBeforeMovingAndHoversWithoutSideCursors()
    {
        TptGrid grid;
        grid.SetColCount(2);
        // At x 46 a column edge takes the press before the move zone. At x 279 the press still
        // resizes from the right side, but hovering there shows the move cursor instead of a side
        // cursor. The bottom middle shows the vertical cursor, and a column edge shows the split
        // cursor.
        QCOMPARE(int(GridPressZone(grid, 4.0, 280, 200, 46, 100).Operate), int(otColSize));
        QCOMPARE(int(GridPressZone(grid, 4.0, 280, 200, 100, 100).Operate), int(otMove));
        QCOMPARE(int(GridPressZone(grid, 4.0, 280, 200, 279, 100).Operate), int(otRight));
        QCOMPARE(int(GridHoverCursor(grid, 4.0, 280, 200, 279, 100)), int(Qt::SizeAllCursor));
        QCOMPARE(int(GridHoverCursor(grid, 4.0, 280, 200, 140, 199)), int(Qt::SizeVerCursor));
        QCOMPARE(int(GridHoverCursor(grid, 4.0, 280, 200, 46, 100)), int(Qt::SplitHCursor));
    }

    void columnDragKeepsTheWidthWhenTheEdgePassesTheColumnStart_data()
    {
        QTest::addColumn<int>("X");
        QTest::addColumn<double>("mmPixel");
        QTest::addColumn<double>("width");
        QTest::addRow("wider") << 56 << 4.0 << 12.5;
        QTest::addRow("narrower") << 26 << 4.0 << 5.0;
        QTest::addRow("to the start") << 6 << 4.0 << 10.0;
        QTest::addRow("past the start") << 0 << 4.0 << 10.0;
        QTest::addRow("unknown density") << 56 << 0.0 << 10.0;
    }
    void columnDragKeepsTheWidthWhenTheEdgePassesTheColumnStart()
    {
        QFETCH(int, X);
        QFETCH(double, mmPixel);
        QFETCH(double, width);
        // The width changes by (X - 46) / mmPixel millimetres: 56 gives 10 + 10 / 4 = 12.5 and 26
        // gives 5. When the result would be 0 or less (X = 6 gives exactly 0), or the density is
        // 0, the width stays 10.
        QCOMPARE(DraggedColumnWidth(10, 40, 46, X, mmPixel), width);
    }

    void grabMarksShowOnlyOnSelectedElements_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("marks");
        QTest::addRow("not selected") << int(ssNone) << false;
        QTest::addRow("selected") << int(ssSelected) << true;
        QTest::addRow("one of several") << int(ssMultiSelected) << true;
    }
    void grabMarksShowOnlyOnSelectedElements()
    {
        QFETCH(int, state);
        QFETCH(bool, marks);
        TptText text;
        text.SetSelected(static_cast<TSelectState>(state));
        const QImage image = paintOf(text);
        const QRect margin(0, 0, text.Width(), 4);
        // The marks are red pixels in the top four rows, at the left corner and at the middle of
        // the top edge; an unselected element has no red there at all.
        QCOMPARE(countColor(image, margin, kRed) > 0, marks);
        QCOMPARE(image.pixelColor(0, 0) == kRed, marks);
        QCOMPARE(image.pixelColor(text.Width() / 2, 0) == kRed, marks);
    }

    void borderlessElementShowsTheOliveGuideAndABorderedOneItsScaledPen()
    {
        TptText text;
        text.SetBounds(0, 0, 121, 40);
        const QImage guide = paintOf(text);
        QVERIFY(countColor(guide, QRect(0, 7, 121, 1), kOlive) > 10);
        // Between 11 and 99 olive pixels along row 7 of a 121-pixel width means the guide is drawn
        // and is broken up rather than solid.
        QVERIFY(countColor(guide, QRect(0, 7, 121, 1), kOlive) < 100);  // dotted, not solid

        text.SetShowBorder(true);
        text.SetPen(TPen{clBlack, 2, Qt::SolidLine});
        text.SetScale(2);
        const QImage border = paintOf(text);
        QCOMPARE(countColor(border, border.rect(), kOlive), 0);
        const int y = border.height() / 2;
        int black = 0;
        for (int x = 0; x < 14; ++x)
            if (border.pixelColor(x, y) == QColor(Qt::black))
                ++black;
        // A 2-pixel pen at scale 2 gives exactly 4 black pixels across the left edge at half
        // height, and once a border is shown the olive guide is gone.
        QCOMPARE(black, 4);
    }

    void barcodeThatCannotBeEncodedDrawsItsBoxOnly()
    {
        TptBarCode good;
        good.SetBarType(14);  // EAN-13
        good.SetCaption(QStringLiteral("01234567"));
        const QRect work = WorkRect(good.Width(), good.Height());
        // More than 500 dark pixels in the work area shows bars were drawn.
        QVERIFY(countInk(paintOf(good), work) > 500);

        TptBarCode bad;
        bad.SetBarType(8);  // Code 93
        bad.SetCaption(QStringLiteral("#?#"));
        // These characters give no bars. The work area is shrunk by 2 pixels on each side so that
        // the drawn box itself is not counted and the inside must be empty.
        QCOMPARE(countInk(paintOf(bad), work.adjusted(2, 2, -2, -2)), 0);
    }

    void tableDrawsItsHeadLineAndColumnEdgesUnlessTurned()
    {
        TptGrid grid;
        grid.SetColCount(2);
        grid.GridHeadHeight = 8;
        grid.SetBounds(0, 0, 280, 200);
        const QImage image = paintOf(grid, 4.0);
        const int headY = GridHeadLine(grid, grid.Height(), 4.0);
        // The head line comes out at y 39 for a head height of 8 at 4 pixels per millimetre.
        QCOMPARE(headY, 39);
        QVERIFY(countInk(image, QRect(20, headY, 200, 1)) > 190);
        // Nearly the whole head row is dark, and a column edge is drawn at x 48. Once the table is
        // turned, that row is almost blank, so neither the head line nor the edges are drawn.
        QVERIFY(countInk(image, QRect(48, 100, 1, 1)) == 1);
        grid.SetAngle(r090);
        const QImage turned = paintOf(grid, 4.0);
        QVERIFY(countInk(turned, QRect(20, headY, 160, 1)) < 5);
    }

    void firstMoveAfterADialogIsIgnoredAndEndsTheDrag()
    {
        QWidget page;
        page.resize(600, 400);
        TptText text;
        text.SetBounds(50, 50, 121, 38);
        text.SetSelected(ssSelected);
        RecordingHandlers handlers;
        TToolView view(text, handlers, &page);
        QCOMPARE(view.geometry(), QRect(50, 50, 121, 38));
        send(&view, QEvent::MouseButtonPress, QPoint(60, 19), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(int(view.OperateType()), int(otMove));
        // Turning EnableMouse off during a move-drag stands for the return from a dialog. The next
        // move must leave the box where it is, turn EnableMouse back on and end the drag (otNone).
        // A further move with no new press must not move the box either.
        text.EnableMouse = false;
        send(&view, QEvent::MouseMove, QPoint(80, 19), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(view.geometry(), QRect(50, 50, 121, 38));
        QVERIFY(text.EnableMouse);
        QCOMPARE(int(view.OperateType()), int(otNone));
        send(&view, QEvent::MouseMove, QPoint(90, 19), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(view.geometry(), QRect(50, 50, 121, 38));
        // With the mouse enabled a move follows the pointer.
        send(&view, QEvent::MouseButtonPress, QPoint(60, 19), Qt::LeftButton, Qt::LeftButton);
        send(&view, QEvent::MouseMove, QPoint(80, 29), Qt::NoButton, Qt::LeftButton);
        // After a fresh press, moving by (20, 10) from the grab point moves the view from (50, 50)
        // to (70, 60). Only the two presses and the one release reach the handlers.
        QCOMPARE(view.geometry(), QRect(70, 60, 121, 38));
        send(&view, QEvent::MouseButtonRelease, QPoint(80, 29), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(int(view.OperateType()), int(otNone));
        QCOMPARE(handlers.downs, 2);
        QCOMPARE(handlers.ups, 1);
    }

    void hoverShowsTheCursorOfTheZoneOnlyOnASelectedElement_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("cursor");
        QTest::addRow("text right middle") << int(ttText) << int(ssSelected) << QPoint(115, 19) << int(Qt::SizeHorCursor);
        QTest::addRow("text inside") << int(ttText) << int(ssSelected) << QPoint(60, 19) << int(Qt::SizeAllCursor);
        QTest::addRow("text corner") << int(ttText) << int(ssSelected) << QPoint(3, 3) << int(Qt::SizeFDiagCursor);
        QTest::addRow("not selected") << int(ttText) << int(ssNone) << QPoint(115, 19) << int(Qt::ArrowCursor);
        // Only a singly selected text shows the zone cursors. An unselected element shows the
        // arrow, and one of several shows the move cursor even on a side. A table shows the move
        // cursor at its right middle but keeps the vertical cursor at its bottom middle.
        QTest::addRow("one of several") << int(ttText) << int(ssMultiSelected) << QPoint(115, 19) << int(Qt::SizeAllCursor);
        QTest::addRow("table right middle") << int(ttGrid) << int(ssSelected) << QPoint(115, 19) << int(Qt::SizeAllCursor);
        QTest::addRow("table bottom middle") << int(ttGrid) << int(ssSelected) << QPoint(60, 36) << int(Qt::SizeVerCursor);
    }
    void hoverShowsTheCursorOfTheZoneOnlyOnASelectedElement()
    {
        QFETCH(int, type);
        QFETCH(int, state);
        QFETCH(QPoint, at);
        QFETCH(int, cursor);
        QWidget page;
        page.resize(600, 400);
        auto tool = CreateTool(static_cast<TToolType>(type));
        tool->SetBounds(10, 10, 121, 38);
        tool->SetSelected(static_cast<TSelectState>(state));
        RecordingHandlers handlers;
        TToolView view(*tool, handlers, &page);
        send(&view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QCOMPARE(int(view.cursor().shape()), cursor);
    }

    void tableIgnoresEveryButtonButTheLeft()
    {
        QWidget page;
        page.resize(600, 400);
        TptGrid grid;
        grid.SetSelected(ssSelected);
        RecordingHandlers handlers;
        TToolView view(grid, handlers, &page);
        // A right press neither notifies the handlers nor starts an operation; only the left press
        // counts a down and starts a move.
        send(&view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
        QCOMPARE(handlers.downs, 0);
        QCOMPARE(int(view.OperateType()), int(otNone));
        send(&view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(handlers.downs, 1);
        QCOMPARE(int(view.OperateType()), int(otMove));
    }

    void pictureIsTurnedAndStretchedOverTheWorkArea()
    {
        TptImage image;
        image.SetBounds(0, 0, 114, 114);
        QImage picture(2, 1, QImage::Format_RGB32);
        picture.setPixel(0, 0, qRgb(0, 0, 255));
        picture.setPixel(1, 0, qRgb(0, 255, 0));
        TPicture pic;
        pic.Image = picture;
        image.SetPicture(pic);
        image.SetTransparent(false);
        QImage shown = paintOf(image);
        QCOMPARE(shown.pixelColor(20, 57), QColor(0, 0, 255));
        // The 2 x 1 picture, blue then green, is stretched over the 114 x 114 element, so its left
        // half is blue and its right half green.
        QCOMPARE(shown.pixelColor(90, 57), QColor(0, 255, 0));
        image.SetAngle(r090);  // a quarter turn counter-clockwise: the right pixel goes to the top
        shown = paintOf(image);
        QCOMPARE(shown.pixelColor(57, 20), QColor(0, 255, 0));
        QCOMPARE(shown.pixelColor(57, 90), QColor(0, 0, 255));
    }

    // The colour that turns see-through is the stored picture's bottom-left one, as on the printed
    // page, not the corner that a turn brings to the bottom left.
    void turnedTransparentPictureHidesTheColourThePageHides()
    {
        TptImage image;
        image.SetBounds(0, 0, 114, 114);
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(qRgb(0, 0, 255));
        // Every pixel is blue except the top-left one, which is red. Blue is the stored
        // bottom-left colour, so blue has to vanish entirely while red, now at the bottom left
        // after the turn, stays visible.
        picture.setPixel(0, 0, qRgb(255, 0, 0));  // a quarter turn brings it to the bottom left
        TPicture pic;
        pic.Image = picture;
        image.SetPicture(pic);
        image.SetTransparent(true);
        image.SetAngle(r090);
        const QImage shown = paintOf(image);
        const QRect work = WorkRect(image.Width(), image.Height());
        QCOMPARE(countColor(shown, work, QColor(0, 0, 255)), 0);
        QVERIFY(countColor(shown, work, QColor(255, 0, 0)) > 0);
    }
};

QTEST_MAIN(ElementsTest)
#include "test_design_elements.moc"
