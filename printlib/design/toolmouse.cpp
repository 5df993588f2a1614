/*
 * Decides what the mouse does on a selected element and what a drag makes of its box, all in
 * integer element coordinates. handleZone holds the handle geometry shared by HitZone,
 * GridPressZone and GridHoverCursor. The grid variants add column edges found by GridColumnAt.
 * DraggedBox does its arithmetic in long long and clamps back to int.
 */
#include "toolmouse.h"

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <climits>

namespace corlith {

namespace {

// Strictly more than 7 pixels from every edge, because the 7-pixel band holds the frame and the
// handles. With W=100, X from 8 to 92 counts as inside.
bool inside(int W, int H, int X, int Y) { return X > 7 && X < W - 7 && Y > 7 && Y < H - 7; }

// Zones 1..8; none when the point is on no handle.
ZoneHit handleZone(int W, int H, int X, int Y, bool sideMiddles)
{
    // The side-middle band is 11 pixels wide around the centre: with H=100 it is Y 45..55. Side
    // middles are tested before corners, so on a box 14 high a left-edge press at Y=5 gives
    // otLeft, not a corner.
    const bool midY = H / 2 - 6 < Y && Y < H / 2 + 6;
    const bool midX = W / 2 - 6 < X && X < W / 2 + 6;
    if (sideMiddles && X > W - 7 && midY)
        return {otRight, Qt::SizeHorCursor};
    if (sideMiddles && X < 7 && midY)
        return {otLeft, Qt::SizeHorCursor};
    // The top and bottom middles are tested whatever sideMiddles says; only the left and right
    // middles depend on it.
    if (midX && Y > H - 7)
        return {otDown, Qt::SizeVerCursor};
    if (Y < 7 && midX)
        return {otUp, Qt::SizeVerCursor};
    if (X <= 11 && Y <= 11)
        return {otLeftUp, Qt::SizeFDiagCursor};
    if (X > W - 12 && Y <= 11)
        return {otRightUp, Qt::SizeBDiagCursor};
    if (X > W - 12 && Y > H - 12)
        return {otRightDown, Qt::SizeFDiagCursor};
    if (X <= 11 && Y > H - 12)
        return {otLeftDown, Qt::SizeBDiagCursor};
    return {};
}

} // namespace

ZoneHit HitZone(int W, int H, int X, int Y)
{
    const ZoneHit handle = handleZone(W, H, X, Y, true);
    if (handle.Operate != otNone)
        return handle;
    if (inside(W, H, X, Y))
        return {otMove, Qt::SizeAllCursor};
    return {};
}

int GridColumnAt(const TptGrid& grid, double mmPixel, int X)
{
    // Edges start at 6 pixels and add each width in millimetres times mmPixel, without rounding.
    // The first edge within 2 pixels wins. For example, widths 20 and 30 mm at 4 px/mm put the
    // edges at 86 and 206, so X=87 gives column 0.
    double e = 6;
    for (int i = 0; i < grid.ColCount(); ++i) {
        e += grid.Column(i).Width * mmPixel;
        if (e - 2 < X && X < e + 2)
            return i;
    }
    return -1;
}

ZoneHit GridPressZone(const TptGrid& grid, double mmPixel, int W, int H, int X, int Y)
{
    const ZoneHit handle = handleZone(W, H, X, Y, true);
    if (handle.Operate != otNone)
        return handle;
    if (!inside(W, H, X, Y))
        return {};
    if (GridColumnAt(grid, mmPixel, X) >= 0)
        return {otColSize, Qt::SplitHCursor};
    return {otMove, Qt::SizeAllCursor};
}

Qt::CursorShape GridHoverCursor(const TptGrid& grid, double mmPixel, int W, int H, int X, int Y)
{
    const ZoneHit handle = handleZone(W, H, X, Y, false);
    if (handle.Operate != otNone)
        return handle.Cursor;
    return GridColumnAt(grid, mmPixel, X) >= 0 ? Qt::SplitHCursor : Qt::SizeAllCursor;
}

ToolBox DraggedBox(const ToolBox& box, TOperateType operate, int X, int Y, QPoint beginMove)
{
    long long left = box.Left;
    long long top = box.Top;
    long long width = box.Width;
    long long height = box.Height;
    // For right and bottom drags the mouse position is the new size. Below 15 pixels it snaps to
    // kMinBoxSize.
    const auto right = [&] { width = X < 15 ? kMinBoxSize : X; };
    const auto bottom = [&] { height = Y < 15 ? kMinBoxSize : Y; };
    // Moves the left edge to X while keeping the right edge fixed. When less than 15 pixels would
    // remain, the box is pinned kMinBoxSize wide against its right edge. For example, width 100
    // with X=30 moves left by 30 and leaves width 70.
    const auto leftSide = [&] {
        if (width - X < 15) {
            left += width - kMinBoxSize;
            width = kMinBoxSize;
        } else {
            left += X;
            width -= X;
        }
    };
    const auto topSide = [&] {
        if (height - Y < 15) {
            top += height - kMinBoxSize;
            height = kMinBoxSize;
        } else {
            top += Y;
            height -= Y;
        }
    };
    switch (operate) {
    case otRight: right(); break;
    case otLeft: leftSide(); break;
    case otDown: bottom(); break;
    case otUp: topSide(); break;
    case otLeftUp: leftSide(); topSide(); break;
    case otRightUp: right(); topSide(); break;
    case otRightDown: right(); bottom(); break;
    case otLeftDown: leftSide(); bottom(); break;
    case otMove:
        left += X - beginMove.x();
        top += Y - beginMove.y();
        break;
    case otNone:
    case otColSize:
        break;
    }
    // The long long sums can leave the int range, so each field is clamped to it instead of
    // wrapping.
    const auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return {fit(left), fit(top), fit(width), fit(height)};
}

double DraggedColumnWidth(double oldWidthMm, double beginWidthPx, int beginX, int X, double mmPixel)
{
    // The new width in pixels is the starting width plus the mouse travel. For example, 80 + (120
    // - 100) = 100 px, which at 4 px/mm is 25 mm. The negated test also rejects a NaN density.
    const double n = X + beginWidthPx - beginX;
    if (n <= 0 || !(mmPixel > 0))
        return oldWidthMm;
    return n / mmPixel;
}

} // namespace corlith
