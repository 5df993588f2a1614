/*
 * A widget that stands in a designer page for one TCustomTool. It copies the tool's box and
 * selection into its own geometry and properties, paints through PaintTool, and turns mouse input
 * into moves, resizes and grid column drags. The constructor hooks callbacks into the tool and the
 * destructor clears them, so the tool never calls a destroyed view. A press records the operation
 * and start point; each move applies it through DraggedBox or DraggedColumnWidth; a release resets
 * it. Each event body runs inside Guarded.
 */
#include "toolview.h"
#include "guards.h"

#include "toolpaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace corlith {

TToolView::TToolView(TCustomTool& tool, TToolHandlers& handlers, QWidget* page)
    : QWidget(page), tool_(tool), handlers_(handlers)
{
    setObjectName(QStringLiteral("tool"));
    setMouseTracking(true);
    // Qt does not fill the background before paintEvent, so only what PaintTool draws appears.
    setAttribute(Qt::WA_NoSystemBackground);
    tool_.OnBoundsChanged = [this] { followBox(); };
    tool_.OnRepaint = [this] { followLook(); };
    // The callbacks fire only on later changes, so the view syncs once here.
    followBox();
    followLook();
    show();
}

TToolView::~TToolView()
{
    tool_.OnBoundsChanged = nullptr;
    tool_.OnRepaint = nullptr;
}

// Pixels per millimetre from logical DPI; for example, 96 dpi gives 96 / 25.4 ≈ 3.78.
double TToolView::MMpixel() const { return logicalDpiX() / 25.4; }

void TToolView::followBox()
{
    // A template may place a box anywhere in the int range, where QRect's edge arithmetic would
    // overflow; such a box is shown cut to what a widget can hold.
    constexpr long long kLimit = 16777215;
    // Example: a width of 20000000 is cut to 16777215, and a negative width becomes 0.
    const auto fit = [](long long v, long long lo, long long hi) { return static_cast<int>(std::clamp(v, lo, hi)); };
    setGeometry(fit(tool_.Left(), -kLimit, kLimit), fit(tool_.Top(), -kLimit, kLimit), fit(tool_.Width(), 0, kLimit),
                fit(tool_.Height(), 0, kLimit));
}

void TToolView::followLook()
{
    // Read by whoever drives the designer from outside (tests, accessibility).
    setProperty("toolType", int(tool_.ToolType()));
    setProperty("selected", int(tool_.Selected()));
    update();
}

void TToolView::paintEvent(QPaintEvent*)
{
    Guarded([&] {
        QPainter painter(this);
        PaintTool(painter, tool_, MMpixel());
    });
}

void TToolView::mousePressEvent(QMouseEvent* event)
{
    Guarded([&] { press(event); });
}

void TToolView::press(QMouseEvent* event)
{
    const bool isGrid = tool_.ToolType() == ttGrid;
    // A grid ignores any button but the left one, and the handlers are not even told.
    if (isGrid && event->button() != Qt::LeftButton)
        return;
    // Selected() is read after this call, so any selection change the handler makes decides the
    // operation below.
    handlers_.ToolMouseDown(*this, event->button(), event->modifiers());
    const QPoint at = event->position().toPoint();
    switch (tool_.Selected()) {
    case ssSelected: {
        if (isGrid) {
            const auto& grid = static_cast<const TptGrid&>(tool_);
            const ZoneHit hit = GridPressZone(grid, MMpixel(), width(), height(), at.x(), at.y());
            operate_ = hit.Operate;
            setCursor(hit.Cursor);
            beginMove_ = at;
            if (operate_ == otColSize) {
                beginMoveColIndex_ = GridColumnAt(grid, MMpixel(), at.x());
                // The start width is kept in pixels: for example, a 20 mm column at 3.78 px/mm
                // gives 75.6.
                beginMoveColWidth_ = grid.Column(beginMoveColIndex_).Width * MMpixel();
            }
        } else {
            const ZoneHit hit = HitZone(width(), height(), at.x(), at.y());
            operate_ = hit.Operate;
            setCursor(hit.Cursor);
            if (operate_ == otMove)
                beginMove_ = at;
        }
        break;
    }
    case ssMultiSelected:
        operate_ = otMove;
        setCursor(Qt::SizeAllCursor);
        break;
    case ssNone:
        break;
    }
}

void TToolView::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] {
        move(event);
        handlers_.ToolMoved(*this);
    });
}

void TToolView::move(QMouseEvent* event)
{
    // A cleared EnableMouse swallows this one move and cancels the drag, then re-arms itself for
    // later moves.
    if (!tool_.EnableMouse) {
        operate_ = otNone;
        tool_.EnableMouse = true;
        return;
    }
    const QPoint at = event->position().toPoint();
    switch (tool_.Selected()) {
    case ssNone:
        setCursor(Qt::ArrowCursor);
        return;
    case ssMultiSelected:
        setCursor(Qt::SizeAllCursor);
        return;
    case ssSelected:
        break;
    }
    // No drag is running, so the move only updates the hover cursor.
    if (operate_ == otNone) {
        if (tool_.ToolType() == ttGrid)
            setCursor(GridHoverCursor(static_cast<const TptGrid&>(tool_), MMpixel(), width(), height(), at.x(), at.y()));
        else
            setCursor(HitZone(width(), height(), at.x(), at.y()).Cursor);
        return;
    }
    if (operate_ == otColSize) {
        auto& grid = static_cast<TptGrid&>(tool_);
        // A column index outside the grid's current columns ends this step without change.
        if (beginMoveColIndex_ < 0 || beginMoveColIndex_ >= grid.ColCount())
            return;
        TptGridColumn& column = grid.Column(beginMoveColIndex_);
        column.Width = DraggedColumnWidth(column.Width, beginMoveColWidth_, beginMove_.x(), at.x(), MMpixel());
        // A column width change does not go through SetBounds, so the view repaints itself here.
        update();
        return;
    }
    // Every other operation is a move or a resize of the box, worked out from the current bounds.
    const ToolBox box = DraggedBox({tool_.Left(), tool_.Top(), tool_.Width(), tool_.Height()}, operate_, at.x(), at.y(),
                                   beginMove_);
    tool_.SetBounds(box.Left, box.Top, box.Width, box.Height);
}

void TToolView::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] {
        handlers_.ToolMouseUp(*this, event->button());
        operate_ = otNone;
    });
}

void TToolView::mouseDoubleClickEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (tool_.ToolType() == ttGrid && event->button() != Qt::LeftButton)
            return;
        // Clearing the operation stops a following move from carrying on a drag that began with
        // the first click.
        operate_ = otNone;
        handlers_.ToolDoubleClick(*this);
    });
}

// Repaints whenever the pointer enters or leaves the view.
void TToolView::enterEvent(QEnterEvent*) { update(); }
void TToolView::leaveEvent(QEvent*) { update(); }

} // namespace corlith
