#pragma once
// Where a press or hover falls on an element and what a drag does to its box: pure functions of
// the element's size and the mouse point in element coordinates, so the rules test without widgets.
#include "tools.h"

#include <QPoint>
#include <Qt>

namespace corlith {

enum TOperateType : int {
    otNone, otRight, otLeft, otDown, otUp, otLeftUp, otRightUp, otRightDown, otLeftDown, otMove, otColSize
};

struct ZoneHit {
    TOperateType Operate = otNone;
    Qt::CursorShape Cursor = Qt::ArrowCursor;
};

// The ten zones of a selected element, tested in order: side middles, corners, the inside, else none.
ZoneHit HitZone(int W, int H, int X, int Y);

// The column whose right edge lies within 2 pixels of X, edges counted from 6 in real pixels; -1 if none.
int GridColumnAt(const TptGrid& grid, double mmPixel, int X);
// What a left press on a selected table starts: the side and corner zones, then a column edge, then a move.
ZoneHit GridPressZone(const TptGrid& grid, double mmPixel, int W, int H, int X, int Y);
// The table's hover cursor: no side-middle cursors, but the column edges show the split cursor.
Qt::CursorShape GridHoverCursor(const TptGrid& grid, double mmPixel, int W, int H, int X, int Y);

// An element's box; kept out of QRect, whose edge arithmetic overflows near the ends of the int range.
struct ToolBox {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const ToolBox&) const = default;
};

// The element's box after a side or corner drag to (X, Y), or a move begun at beginMove; never
// below the 14-pixel minimum.
ToolBox DraggedBox(const ToolBox& box, TOperateType operate, int X, int Y, QPoint beginMove);

// A column-edge drag: the new width in millimetres, or the old one when the edge would pass the
// column's start or the density is unknown.
double DraggedColumnWidth(double oldWidthMm, double beginWidthPx, int beginX, int X, double mmPixel);

} // namespace corlith
