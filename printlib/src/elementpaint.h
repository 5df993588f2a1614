#pragma once
// The one painter of element content, free of widgets. The designer paints its elements' content
// through it in element pixels, and the page renderer (preview, printing, pictures) through it in
// device pixels: texts, barcodes, pictures and shapes are set up and drawn here once. What belongs
// to one side stays there: the designer's frame, guides and grab marks, and the page's boxes,
// item texts and paging.
#include "flatbarcode.h"
#include "tools.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QPaintDevice;
class QPainter;
class QPen;

namespace corlith {

// A template colour, or `fallback` where the template's colour means none.
QColor ColorOr(TColor color, const QColor& fallback);
// The element's pen at `width` pixels: its colour (black for none), its style, mitred corners.
QPen ElementPen(const TCustomTool& tool, int width);

// Top-left corner of a text of tw x th pixels (unturned extents) inside a W x H rectangle, for a
// placement 0..8 (3 x horizontal + vertical) and a turn. Halves are truncated.
QPoint TextOrigin(int W, int H, int tw, int th, int alignment, TRotation angle);
// Extra pixels after each character when the text is spread over the width W.
int CharacterExtra(bool autoSpace, int W, int tw, int characters);
// Characters, not UTF-16 units: a character outside the BMP is spaced once.
int CharacterCount(const QString& text);

// The font of a template's font at `pixels` high (at least 1, whatever the sign).
QFont PixelFont(const FontSpec& spec, int pixels);
// A template font's height in pixels of a screen of `dpi`, as the platform rounds a point size.
double DesignFontPixels(const FontSpec& spec, double dpi);

// How an element's text sits in its rectangle.
struct TextPlacing {
    bool AutoSpace = false;
    TRotation Angle = rNone;
    bool WordWrap = false;
    int Alignment = 0;
};

// A text laid out in a rectangle R: the font (spread over R's width when asked), its metrics and
// where the line starts. Alignment 0 unturned with word wrap is laid out with word breaks instead.
struct TextLayout {
    TextLayout(const QRect& R, QFont font, const QPaintDevice* device, const QString& measured, int characters,
               const TextPlacing& placing);
    QRect Box;
    QFont Font;
    QFontMetrics Metrics;
    bool Wrapped;
    QPoint Origin;  // from R's top-left, before the turn
    TRotation Angle;
};

// Draws `text` as laid out, in `color`, moved by `shift` (along the line and across it).
void DrawLaidOutText(QPainter& painter, const TextLayout& layout, const QColor& color, const QString& text,
                     QPointF shift = {});

// The barcode of an element with `text`, turned by `rotation`, on `background` (the encoder's own
// colour when none), stretched into `rect`. Data the symbology refuses draws nothing.
struct BarcodeLook {
    TFlatRotation Rotation = TFlatRotation::raNone;
    std::optional<QColor> Background;
};
void PaintBarcode(QPainter& painter, const TptBarCode& item, const QString& text, const QRectF& rect,
                  const BarcodeLook& look);
// The element's turn as the barcode takes it.
TFlatRotation BarcodeRotation(int quarterTurns);

// The element's picture as it is drawn: 24-bit, its bottom-left colour see-through when the
// element is transparent, turned a quarter turn counter-clockwise per step of its angle. Null when
// the element holds no picture.
QImage ElementPicture(const TptImage& item);
// Draws a picture stretched into `target`, pixels unsmoothed.
void PaintPicture(QPainter& painter, const QImage& picture, const QRect& target);

// A shape in `work` with `pen`, filled with `fill` unless none: a line from top-left to
// bottom-right (top-right to bottom-left when turned a quarter), an ellipse or a rectangle.
void PaintShape(QPainter& painter, const TptShape& shape, const QRect& work, const QPen& pen,
                const std::optional<QColor>& fill);

} // namespace corlith
