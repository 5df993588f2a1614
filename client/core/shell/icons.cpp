/*
 * Draws each glyph with its own function in 64-unit coordinates. DrawOnGrid prepares a transparent
 * pixmap, scales the painter by size / 64, sets a round outline pen in the colour with no brush,
 * then calls the drawing. GlyphIcon renders one glyph this way at 256 pixels and wraps it in an
 * icon. Within a glyph, outlines are drawn first and fills after, because the fills change the
 * brush or remove the pen for the rest of the drawing.
 */
#include "core/shell/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace shell {
namespace {
// Each glyph on a 64 x 64 grid, the painter's pen already the glyph's outline.

void DrawHome(QPainter& p, const QColor& colour)
{
    QPainterPath roof;
    roof.moveTo(8, 30);
    roof.lineTo(32, 9);
    roof.lineTo(56, 30);
    p.drawPath(roof);
    p.drawRect(QRectF(15, 28, 34, 27));
    // The brush is set only after the roof and walls, so only the door is filled.
    p.setBrush(colour);
    p.drawRect(QRectF(27, 40, 10, 15));
}

void DrawCalculator(QPainter& p, const QColor& colour)
{
    p.drawRoundedRect(QRectF(13, 6, 38, 52), 5, 5);
    p.drawRect(QRectF(19, 12, 26, 10));
    // The pen is removed so the key dots are solid discs without an outline around them.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(QPointF(21 + c * 11, 31 + r * 9), 2.6, 2.6);
}

void DrawPeople(QPainter& p)
{
    p.drawEllipse(QPointF(25, 21), 9, 9);
    // Angles are in sixteenths of a degree, so 180 * 16 draws the upper half of the ellipse as the
    // shoulders.
    p.drawArc(QRectF(9, 34, 32, 36), 0, 180 * 16);
    p.drawEllipse(QPointF(44, 24), 7, 7);
    p.drawArc(QRectF(34, 36, 24, 28), 0, 160 * 16);
}

void DrawKey(QPainter& p, const QColor& colour)
{
    p.drawRoundedRect(QRectF(14, 29, 36, 28), 4, 4);
    p.drawArc(QRectF(21, 9, 22, 36), 0, 180 * 16);
    p.drawLine(QPointF(21, 27), QPointF(21, 29));
    p.drawLine(QPointF(43, 27), QPointF(43, 29));
    p.setBrush(colour);
    p.drawEllipse(QPointF(32, 41), 3, 3);
    p.drawLine(QPointF(32, 43), QPointF(32, 49));
}

void DrawService(QPainter& p, const QColor& colour)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(8, 10, 48, 34), 10, 10);
    p.drawPath(bubble);
    QPainterPath tail;
    tail.moveTo(20, 44);
    tail.lineTo(16, 56);
    tail.lineTo(30, 44);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(21 + i * 11, 27), 3, 3);
}

void DrawDocument(QPainter& p, const QColor& colour)
{
    p.drawRoundedRect(QRectF(12, 6, 34, 50), 4, 4);
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(19, 17 + i * 9), QPointF(i == 3 ? 30 : 39, 17 + i * 9));
    p.setBrush(colour);
    p.drawEllipse(QPointF(47, 47), 10, 10);
    // A thicker white pen draws the plus sign over the filled circle.
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(47, 42), QPointF(47, 52));
    p.drawLine(QPointF(42, 47), QPointF(52, 47));
}

void DrawPageTitle(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            p.drawRoundedRect(QRectF(10 + c * 24, 10 + r * 24, 20, 20), 4, 4);
}

void DrawMore(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(12 + i * 20, 32), 6, 6);
}

// People takes no colour because it draws only outlines with the pen already set.
void DrawGlyph(QPainter& p, Glyph glyph, const QColor& colour)
{
    switch (glyph) {
    case Glyph::Home: return DrawHome(p, colour);
    case Glyph::Calculator: return DrawCalculator(p, colour);
    case Glyph::People: return DrawPeople(p);
    case Glyph::Key: return DrawKey(p, colour);
    case Glyph::Service: return DrawService(p, colour);
    case Glyph::Document: return DrawDocument(p, colour);
    case Glyph::PageTitle: return DrawPageTitle(p, colour);
    case Glyph::More: return DrawMore(p, colour);
    }
}
} // namespace

QPixmap DrawOnGrid(int size, const QColor& colour, const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For a 256-pixel picture the factor is 4, so the 4.5-unit pen is 18 pixels wide.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(colour, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.end();
    return pm;
}

QIcon GlyphIcon(Glyph glyph, const QColor& colour)
{
    // The lambda captures by reference, which holds because DrawOnGrid calls it before returning.
    return QIcon(DrawOnGrid(256, colour, [&](QPainter& p) { DrawGlyph(p, glyph, colour); }));
}

} // namespace shell
