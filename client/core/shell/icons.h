#pragma once
// The main window's pictures, drawn in code so that the program needs no picture files.
#include <QIcon>

namespace shell {

// More: the three dots of a box's button that opens more settings.
enum class Glyph { Home, Calculator, People, Key, Service, Document, PageTitle, More };

// A square picture of `glyph` in `colour`, sharp at any size up to 256 pixels.
QIcon GlyphIcon(Glyph glyph, const QColor& colour);

} // namespace shell
