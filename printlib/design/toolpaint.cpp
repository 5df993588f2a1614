#include "toolpaint.h"
#include "guards.h"

#include "flatbarcode.h"
#include "printengine.h"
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

int scaledPenWidth(const TCustomTool& tool) { return std::max(0, TruncToInt(tool.Pen().Width * tool.Scale())); }

QPen elementPen(const TCustomTool& tool)
{
    const QColor color = ToQColor(tool.Pen().Color);
    QPen pen(color.isValid() ? color : QColor(Qt::black), scaledPenWidth(tool), tool.Pen().Style);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QColor brushColor(const TCustomTool& tool)
{
    const QColor color = ToQColor(tool.Brush().Color);
    return color.isValid() ? color : QColor(Qt::white);
}

int characterCount(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

void paintGrabMarks(QPainter& p, int W, int H)
{
    static const QColor kColors[] = {QColor(255, 0, 0), QColor(255, 255, 255), QColor(128, 0, 0), QColor(0, 0, 0)};
    constexpr int kCorner = 18;
    constexpr int kBar = 17;
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(kColors[i], 1));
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
    p.setPen(tool.ShowBorder() ? elementPen(tool) : guidePen());
    p.setBrush(tool.Transparent() ? QBrush() : QBrush(brushColor(tool)));
    p.drawRect(fromEdges(7, 7, W - 8, H - 8));
    p.setBrush(QBrush());
    if (tool.Selected() != ssNone)
        paintGrabMarks(p, W, H);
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
    if (grid.Angle() != rNone)
        return;
    const QRect work = WorkRect(grid.Width(), grid.Height());
    const int workRight = work.left() + work.width();
    const int workBottom = work.top() + work.height();
    const int pw = scaledPenWidth(grid);
    const int headY = GridHeadLine(grid, grid.Height(), mmPixel);
    const QPen linePen = grid.ShowBorder() ? elementPen(grid) : guidePen();
    p.setPen(linePen);
    p.drawLine(work.left(), headY, workRight, headY);
    const std::vector<int> edges = GridColumnEdges(grid, work.left(), workRight, mmPixel);
    int x0 = work.left();
    for (int i = 0; i < grid.ColCount(); ++i) {
        const int right = edges[static_cast<size_t>(i)];
        DrawToolText(p, fromEdges(x0 + pw, work.top() + pw, right, headY), grid.HeadFont(), grid.Column(i).Caption,
                     grid.AutoSpace(), grid.Angle(), grid.Scale(), grid.WordWrap(), grid.Column(i).HeadAlign);
        p.setPen(linePen);
        p.drawLine(right, work.top(), right, workBottom);
        x0 = right;
    }
}

void paintBarcode(QPainter& p, const TptBarCode& item)
{
    TFlatColeType type;
    if (!flatColeTypeFromOrdinal(item.BarType(), &type))
        return;
    TFlatBarcode bc;
    bc.setTransparent(item.Transparent());
    bc.setText(item.Caption());
    bc.setFont(item.Font().toQFont());
    const QColor fontColor = ToQColor(item.Font().Color);
    bc.setFontColor(fontColor.isValid() ? fontColor : QColor(Qt::black));
    const QColor lineColor = ToQColor(item.LineColor());
    bc.setLineColor(lineColor.isValid() ? lineColor : QColor(Qt::black));
    bc.setCodeType(type);
    bc.setChecksum(item.BarCheck());
    bc.setModul(item.Modul());
    bc.setRotate(static_cast<TFlatRotation>(std::clamp<int>(item.Angle(), 0, 3)));
    bc.setShowText(item.ShowText());
    bc.setAutoSize(false);
    bc.setColor(brushColor(item));
    // Bad data for the symbology leaves the element as an empty box.
    bc.paintStretched(p, QRectF(WorkRect(item.Width(), item.Height())));
}

void paintImage(QPainter& p, const TptImage& item)
{
    if (!item.Picture().HasGraphic())
        return;
    QImage bmp = item.Picture().Image.convertToFormat(QImage::Format_RGB888);
    for (int turn = 0; turn < static_cast<int>(item.Angle()) && turn < 3; ++turn)
        TptImage::Rotate(bmp);
    if (item.Transparent() && bmp.height() > 0) {
        const QRgb key = bmp.pixel(0, bmp.height() - 1);
        QImage masked = bmp.convertToFormat(QImage::Format_ARGB32);
        masked.setAlphaChannel(bmp.createMaskFromColor(key, Qt::MaskOutColor).convertToFormat(QImage::Format_Grayscale8));
        bmp = masked;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(WorkRect(item.Width(), item.Height()), bmp);
}

void paintShape(QPainter& p, const TptShape& shape)
{
    const QRect work = WorkRect(shape.Width(), shape.Height());
    p.setPen(elementPen(shape));
    p.setBrush(shape.Transparent() ? QBrush() : QBrush(brushColor(shape)));
    switch (shape.ShapeType) {
    case stLine:
        if (shape.Angle() == r090 || shape.Angle() == r270)
            p.drawLine(work.topRight(), work.bottomLeft());
        else
            p.drawLine(work.topLeft(), work.bottomRight());
        break;
    case stEllipse: p.drawEllipse(work); break;
    case stRectangle: p.drawRect(work); break;
    }
}

} // namespace

QRect WorkRect(int width, int height) { return fromEdges(8, 8, width - 7, height - 7); }

void DrawToolText(QPainter& painter, const QRect& R, const FontSpec& spec, const QString& text, bool autoSpace,
                  TRotation angle, double scale, bool wordWrap, int alignment)
{
    PainterState saved(painter);
    QPaintDevice* device = painter.device();
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    const double pointPixels = std::round(spec.Size * dpi / 72.0);
    QFont font = spec.toQFont();
    font.setPixelSize(std::max(1, TruncToInt(std::abs(pointPixels) * scale)));
    const QFontMetrics fm(font, device);
    const int tw = fm.horizontalAdvance(text);
    const int th = fm.height();
    const QPoint origin = TextOrigin(R.width(), R.height(), tw, th, alignment, angle);
    const int extra = CharacterExtra(autoSpace, R.width(), tw, characterCount(text));
    if (extra != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    painter.setFont(font);
    const QColor color = ToQColor(spec.Color);
    painter.setPen(color.isValid() ? color : QColor(Qt::black));
    painter.setClipRect(R, Qt::IntersectClip);
    if (alignment == 0 && angle == rNone && wordWrap) {
        painter.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return;
    }
    painter.translate(R.left() + origin.x(), R.top() + origin.y());
    static constexpr int kTurn[] = {0, -90, 180, 90};
    painter.rotate(kTurn[angle >= rNone && angle <= r270 ? angle : 0]);
    painter.drawText(QPointF(0, fm.ascent()), text);
}

std::vector<int> GridColumnEdges(const TptGrid& grid, int workLeft, int workRight, double mmPixel)
{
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
    if (grid.RowCount() != 0 && grid.ShowHead())
        return TruncToInt(grid.GridHeadHeight * mmPixel) + 7;
    return height - 7;
}

void PaintTool(QPainter& painter, const TCustomTool& tool, double mmPixel)
{
    PainterState saved(painter);
    paintFrame(painter, tool);
    try {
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
}

} // namespace corlith
