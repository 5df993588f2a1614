#pragma once
// The main window's pictures, drawn in code so that the program needs no picture files.
#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

namespace shell {

// More: the three dots of a box's button that opens more settings.
enum class Glyph { Home, Calculator, People, Key, Service, Document, PageTitle, More };

// A square picture of `glyph` in `colour`, sharp at any size up to 256 pixels.
QIcon GlyphIcon(Glyph glyph, const QColor& colour);

// A transparent square picture of `size` pixels that `draw` paints on a 64 x 64 grid, the pen
// already a round 4.5-unit line in `colour`, no brush.
QPixmap DrawOnGrid(int size, const QColor& colour, const std::function<void(QPainter&)>& draw);

} // namespace shell
