/*
 * Paints one element in the designer, in element coordinates. PaintTool saves the painter state
 * and draws the frame: a fill, then the border, or a dotted guide when the border is off. It then
 * draws the kind's content inside WorkRect, and the grab marks last when the element is selected.
 * The content runs in its own saved state inside a catch, so a throw leaves just the frame.
 * GridColumnEdges and GridHeadLine are shared so that other code can place table lines the same
 * way.
 */
#include "toolpaint.h"
#include "guards.h"

#include "elementpaint.h"
#include "units.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corlith {

namespace {

// GDI boxes exclude their right and bottom edges; QRect's right() is inclusive.
QRect fromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

const QColor kGuideColor(128, 128, 0);

QPen guidePen() { return QPen(kGuideColor, 1, Qt::DotLine); }

// The pen width times the element's scale, truncated and kept at 0 or more. For example, width 2
// at scale 1.5 gives 3.
int scaledPenWidth(const TCustomTool& tool) { return std::max(0, TruncToInt(tool.Pen().Width * tool.Scale())); }

QPen elementPen(const TCustomTool& tool) { return ElementPen(tool, scaledPenWidth(tool)); }

QColor brushColor(const TCustomTool& tool) { return ColorOr(tool.Brush().Color, Qt::white); }

void paintGrabMarks(QPainter& p, int W, int H)
{
    // Four nested one-pixel outlines, from the outermost in, together form a 4-pixel band of
    // marks.
    static const QColor kColors[] = {QColor(255, 0, 0), QColor(255, 255, 255), QColor(128, 0, 0), QColor(0, 0, 0)};
    constexpr int kCorner = 18;
    constexpr int kBar = 17;
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(kColors[i], 1));
        // r and b are the i-th pixel in from the right and bottom. Corner arms are 18 pixels long.
        // The side bars are 17 pixels centred on the edge: with W=100, cx=42 and the bar covers
        // 42..58.
        const int r = W - 1 - i;
        const int b = H - 1 - i;
        // Corners: an angle along both edges.
        p.drawLine(i, i, kCorner - 1, i);
        p.drawLine(i, i, i, kCorner - 1);
        p.drawLine(r, i, W - kCorner, i);
        p.drawLine(r, i, r, kCorner - 1);
        p.drawLine(i, b, kCorner - 1, b);
        p.drawLine(i, b, i, H - kCorner);
        p.drawLine(r, b, W - kCorner, b);
        p.drawLine(r, b, r, H - kCorner);
        // Side middles: a bar along the edge.
        const int cx = W / 2 - kBar / 2;
        const int cy = H / 2 - kBar / 2;
        p.drawLine(cx, i, cx + kBar - 1, i);
        p.drawLine(cx, b, cx + kBar - 1, b);
        p.drawLine(i, cy, i, cy + kBar - 1);
        p.drawLine(r, cy, r, cy + kBar - 1);
    }
}

void paintFrame(QPainter& p, const TCustomTool& tool)
{
    const int W = tool.Width();
    const int H = tool.Height();
    if (!tool.Transparent())
        p.fillRect(QRect(0, 0, W, H), brushColor(tool));
    // Without a border the dotted guide still outlines the element, so an unbordered element stays
    // visible while designing.
    p.setPen(tool.ShowBorder() ? elementPen(tool) : guidePen());
    p.setBrush(tool.Transparent() ? QBrush() : QBrush(brushColor(tool)));
    p.drawRect(fromEdges(7, 7, W - 8, H - 8));
    // The brush is cleared so later outlines drawn with drawRect are not filled.
    p.setBrush(QBrush());
}

// The work area less the pen at its left and top, filled unless the element is transparent.
void fillWork(QPainter& p, const TCustomTool& tool)
{
    if (tool.Transparent())
        return;
    const QRect work = WorkRect(tool.Width(), tool.Height());
    const int pw = scaledPenWidth(tool);
    p.fillRect(fromEdges(work.left() + pw, work.top() + pw, work.left() + work.width(), work.top() + work.height()),
               brushColor(tool));
}

void paintText(QPainter& p, const TptText& text)
{
    fillWork(p, text);
    DrawToolText(p, WorkRect(text.Width(), text.Height()), text.Font(), text.Caption(), text.AutoSpace(), text.Angle(),
                 text.Scale(), text.WordWrap(), text.Alignment());
}

void paintGrid(QPainter& p, const TptGrid& grid, double mmPixel)
{
    fillWork(p, grid);
    // A turned table gets only its background, with no head line, column lines or captions.
    if (grid.Angle() != rNone)
        return;
    const QRect work = WorkRect(grid.Width(), grid.Height());
    const int workRight = work.left() + work.width();
    const int workBottom = work.top() + work.height();
    const int pw = scaledPenWidth(grid);
    const int headY = GridHeadLine(grid, grid.Height(), mmPixel);
    const QPen linePen = grid.ShowBorder() ? elementPen(grid) : guidePen();
    p.setPen(linePen);
    // Drawn even when no head is shown: GridHeadLine then returns the frame's bottom, so the line
    // falls on the frame.
    p.drawLine(work.left(), headY, workRight, headY);
    const std::vector<int> edges = GridColumnEdges(grid, work.left(), workRight, mmPixel);
    int x0 = work.left();
    for (int i = 0; i < grid.ColCount(); ++i) {
        const int right = edges[static_cast<size_t>(i)];
        // Each caption fills the head band from the previous edge, plus the pen width, to this
        // column's edge, in the head font and the column's head alignment.
        DrawToolText(p, fromEdges(x0 + pw, work.top() + pw, right, headY), grid.HeadFont(), grid.Column(i).Caption,
                     grid.AutoSpace(), grid.Angle(), grid.Scale(), grid.WordWrap(), grid.Column(i).HeadAlign);
        p.setPen(linePen);
        p.drawLine(right, work.top(), right, workBottom);
        x0 = right;
    }
}

// The designer shows the barcode as the view turns it, on the element's own background.
void paintBarcode(QPainter& p, const TptBarCode& item)
{
    PaintBarcode(p, item, item.Caption(), QRectF(WorkRect(item.Width(), item.Height())),
                 {BarcodeRotation(item.Angle()), brushColor(item)});
}

void paintImage(QPainter& p, const TptImage& item)
{
    const QImage picture = ElementPicture(item);
    if (!picture.isNull())
        PaintPicture(p, picture, WorkRect(item.Width(), item.Height()));
}

void paintShape(QPainter& p, const TptShape& shape)
{
    PaintShape(p, shape, WorkRect(shape.Width(), shape.Height()), elementPen(shape),
               shape.Transparent() ? std::nullopt : std::optional<QColor>(brushColor(shape)));
}

} // namespace

// Excludes the right and bottom edge, so W=100 gives x 8..92, which is 85 pixels wide.
QRect WorkRect(int width, int height) { return fromEdges(8, 8, width - 7, height - 7); }

void DrawToolText(QPainter& painter, const QRect& R, const FontSpec& spec, const QString& text, bool autoSpace,
                  TRotation angle, double scale, bool wordWrap, int alignment)
{
    PainterState saved(painter);
    QPaintDevice* device = painter.device();
    // Falls back to 96 dpi when there is no device or it reports no positive dpi.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // The design font's pixel size, taken as an absolute value, times the element scale and
    // truncated.
    const QFont font = PixelFont(spec, TruncToInt(std::abs(DesignFontPixels(spec, dpi)) * scale));
    const TextLayout layout(R, font, device, text, CharacterCount(text), {autoSpace, angle, wordWrap, alignment});
    // The clip is intersected with any existing clip, so text never spills out of R; the saved
    // state restores the old clip.
    painter.setClipRect(R, Qt::IntersectClip);
    DrawLaidOutText(painter, layout, ColorOr(spec.Color, Qt::black), text);
}

std::vector<int> GridColumnEdges(const TptGrid& grid, int workLeft, int workRight, double mmPixel)
{
    // The total only detects all-zero widths, in which case every inner edge is 0.
    double total = 0;
    for (int i = 0; i < grid.ColCount(); ++i)
        total += grid.Column(i).Width;
    std::vector<int> edges;
    int x0 = workLeft;
    for (int i = 0; i < grid.ColCount(); ++i) {
        int right = workRight;
        if (i + 1 < grid.ColCount())
            right = total == 0 ? 0 : TruncToInt(x0 + std::trunc(grid.Column(i).Width * mmPixel));
        edges.push_back(right);
        x0 = right;
    }
    return edges;
}

int GridHeadLine(const TptGrid& grid, int height, double mmPixel)
{
    // The head height in millimetres becomes pixels, plus 7 for the frame inset: 10 mm at 4 px/mm
    // gives 47. With no rows or no head, the line sits at the frame's bottom.
    if (grid.RowCount() != 0 && grid.ShowHead())
        return TruncToInt(grid.GridHeadHeight * mmPixel) + 7;
    return height - 7;
}

void PaintTool(QPainter& painter, const TCustomTool& tool, double mmPixel)
{
    PainterState saved(painter);
    paintFrame(painter, tool);
    try {
        // A nested state undoes whatever the content changed, such as clips and pens, before the
        // grab marks are drawn.
        PainterState content(painter);
        switch (tool.ToolType()) {
        case ttText: paintText(painter, static_cast<const TptText&>(tool)); break;
        case ttGrid: paintGrid(painter, static_cast<const TptGrid&>(tool), mmPixel); break;
        case ttBarCode: paintBarcode(painter, static_cast<const TptBarCode&>(tool)); break;
        case ttImage: paintImage(painter, static_cast<const TptImage&>(tool)); break;
        case ttShape: paintShape(painter, static_cast<const TptShape&>(tool)); break;
        case ttNone: break;
        }
    } catch (...) {
        // The frame stays as the element's whole look; repaints try again with the same result.
    }
    // The grab marks lie over whatever the content drew.
    if (tool.Selected() != ssNone)
        paintGrabMarks(painter, tool.Width(), tool.Height());
}

} // namespace corlith
