/*
 * Turns template colours, pens, fonts and placements into Qt values and draws element content with
 * them. A text is measured once into a TextLayout, and DrawLaidOutText then draws it. Barcodes,
 * pictures and shapes each have their own drawing function. The drawing functions that change the
 * painter's font, pen, brush, transform or hints first set up a PainterState on it.
 */
#include "elementpaint.h"
#include "guards.h"

#include "units.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corlith {

QColor ColorOr(TColor color, const QColor& fallback)
{
    const QColor c = ToQColor(color);
    return c.isValid() ? c : fallback;
}

QPen ElementPen(const TCustomTool& tool, int width)
{
    QPen pen(ColorOr(tool.Pen().Color, Qt::black), width, tool.Pen().Style);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// An alignment outside 0..8 counts as 0, and a / 3 picks across while a % 3 picks down. Unturned,
// with W=100, H=40, tw=30, th=10 and alignment 4, the result is (35, 15). Under a turn the point
// is where the line starts before DrawLaidOutText rotates. At r090 the text runs upward, so
// placement 0 starts at the bottom edge (y = H) with its top at x = 0.
QPoint TextOrigin(int W, int H, int tw, int th, int alignment, TRotation angle)
{
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    const int a = alignment / 3;  // across: left, centre, right
    const int v = alignment % 3;  // down: top, middle, bottom
    const auto pick = [](int i, int x0, int x1, int x2) { return i == 0 ? x0 : (i == 1 ? x1 : x2); };
    switch (angle) {
    case r090:
        return {pick(v, 0, W / 2 - th / 2, W - th), pick(a, H, H / 2 + tw / 2, tw)};
    case r180:
        return {pick(a, W, W / 2 + tw / 2, tw), pick(v, H, H / 2 + th / 2, th)};
    case r270:
        return {pick(v, W, W / 2 + th / 2, th), pick(a, 0, H / 2 - tw / 2, H - tw)};
    case rNone:
    default:
        return {pick(a, 0, W / 2 - tw / 2, W - tw), pick(v, 0, H / 2 - th / 2, H - th)};
    }
}

// The leftover width is shared among the gaps between characters, truncated. With W=100, tw=70 and
// 4 characters, each gap gets 10. A single character takes all 30. A text wider than W gives a
// negative value, which squeezes it.
int CharacterExtra(bool autoSpace, int W, int tw, int characters)
{
    if (!autoSpace || characters < 1)
        return 0;
    if (characters == 1)
        return W - tw;
    return (W - tw) / (characters - 1);
}

// A surrogate pair counts once because only its high half is counted.
int CharacterCount(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

// The sign of pixels is dropped, and a height of 0 becomes 1 pixel.
QFont PixelFont(const FontSpec& spec, int pixels)
{
    QFont font = spec.toQFont();
    font.setPixelSize(std::max(1, std::abs(pixels)));
    return font;
}

// For example, 9 points at 96 dpi gives 9 * 96 / 72 = 12 pixels.
double DesignFontPixels(const FontSpec& spec, double dpi) { return std::round(spec.Size * dpi / 72.0); }

// Wrapped is set only for alignment 0, no turn and word wrap. The const_cast is there because
// QFontMetrics takes a non-const device.
TextLayout::TextLayout(const QRect& R, QFont font, const QPaintDevice* device, const QString& measured,
                       int characters, const TextPlacing& placing)
    : Box(R), Font(font), Metrics(font, const_cast<QPaintDevice*>(device)),
      Wrapped(placing.Alignment == 0 && placing.Angle == rNone && placing.WordWrap), Angle(placing.Angle)
{
    // Metrics and tw come from the font before any letter spacing is set. Origin and the extra
    // spacing are therefore both based on the unspaced width, and later spacing changes only Font,
    // not Metrics.
    const int tw = Metrics.horizontalAdvance(measured);
    Origin = TextOrigin(R.width(), R.height(), tw, Metrics.height(), placing.Alignment, placing.Angle);
    const int extra = CharacterExtra(placing.AutoSpace, R.width(), tw, characters);
    if (extra != 0)
        Font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
}

void DrawLaidOutText(QPainter& painter, const TextLayout& layout, const QColor& color, const QString& text,
                     QPointF shift)
{
    PainterState saved(painter);
    painter.setFont(layout.Font);
    painter.setPen(color);
    if (layout.Wrapped) {
        // Wrapped text fills Box with word breaks and ignores Origin.
        painter.drawText(QRectF(layout.Box).translated(shift), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return;
    }
    painter.translate(layout.Box.left() + layout.Origin.x(), layout.Box.top() + layout.Origin.y());
    // This maps rNone, r090, r180 and r270 in order to 0, -90, 180 and 90 degrees. Qt turns
    // positive angles clockwise on screen, so r090 turns the text counter-clockwise. Any other
    // angle draws unturned.
    static constexpr int kTurn[] = {0, -90, 180, 90};
    painter.rotate(kTurn[layout.Angle >= rNone && layout.Angle <= r270 ? layout.Angle : 0]);
    // Origin is the top-left corner, so the baseline sits one ascent below it. Shift is added
    // after the rotation, so it moves along and across the line.
    painter.drawText(QPointF(0, layout.Metrics.ascent()) + shift, text);
}

// Out-of-range turns are clamped, so 5 gives raNone + 3 and -1 gives raNone.
TFlatRotation BarcodeRotation(int quarterTurns) { return static_cast<TFlatRotation>(std::clamp(quarterTurns, 0, 3)); }

void PaintBarcode(QPainter& painter, const TptBarCode& item, const QString& text, const QRectF& rect,
                  const BarcodeLook& look)
{
    TFlatColeType type;
    // A bar type with no matching symbology draws nothing.
    if (!flatColeTypeFromOrdinal(item.BarType(), &type))
        return;
    TFlatBarcode bc;
    bc.setText(text);
    bc.setFont(item.Font().toQFont());
    bc.setFontColor(ColorOr(item.Font().Color, Qt::black));
    bc.setLineColor(ColorOr(item.LineColor(), Qt::black));
    bc.setCodeType(type);
    bc.setShowText(item.ShowText());
    bc.setChecksum(item.BarCheck());
    bc.setModul(item.Modul());
    bc.setTransparent(item.Transparent());
    bc.setAutoSize(false);
    bc.setRotate(look.Rotation);
    // Without a background the encoder's own colour is left in place.
    if (look.Background)
        bc.setColor(*look.Background);
    bc.paintStretched(painter, rect);
}

QImage ElementPicture(const TptImage& item)
{
    if (!item.Picture().HasGraphic())
        return {};
    QImage bmp = item.Picture().Image.convertToFormat(QImage::Format_RGB888);
    if (item.Transparent() && bmp.height() > 0) {
        // The key colour is read from the bottom-left pixel before any turn, so it is the stored
        // picture's corner.
        const QRgb key = bmp.pixel(0, bmp.height() - 1);
        QImage masked = bmp.convertToFormat(QImage::Format_ARGB32);
        masked.setAlphaChannel(bmp.createMaskFromColor(key, Qt::MaskOutColor).convertToFormat(QImage::Format_Grayscale8));
        bmp = masked;
    }
    // Angle values beyond three quarter turns are capped at three turns.
    for (int turn = 0; turn < static_cast<int>(item.Angle()) && turn < 3; ++turn)
        TptImage::Rotate(bmp);
    return bmp;
}

void PaintPicture(QPainter& painter, const QImage& picture, const QRect& target)
{
    PainterState saved(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, picture);
}

void PaintShape(QPainter& painter, const TptShape& shape, const QRect& work, const QPen& pen,
                const std::optional<QColor>& fill)
{
    PainterState saved(painter);
    painter.setPen(pen);
    // With no fill the default QBrush paints no interior.
    painter.setBrush(fill ? QBrush(*fill) : QBrush());
    switch (shape.ShapeType) {
    case stLine:
        if (shape.Angle() == r090 || shape.Angle() == r270)
            painter.drawLine(work.topRight(), work.bottomLeft());
        else
            painter.drawLine(work.topLeft(), work.bottomRight());
        break;
    case stEllipse: painter.drawEllipse(work); break;
    case stRectangle: painter.drawRect(work); break;
    }
}

} // namespace corlith
