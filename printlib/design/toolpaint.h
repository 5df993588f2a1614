#pragma once
// The design-time look of the print elements, free of widgets: each element view paints through
// these in its own coordinates (a W x H box), and tests paint them on a QImage. The content
// (texts, barcodes, pictures, shapes) is drawn by the element painter that the page renderer uses
// too (elementpaint.h); the frame, the guides and the grab marks are the designer's own.
#include "tools.h"

#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace corlith {

// The area inside the 7-pixel margin that the content fills.
QRect WorkRect(int width, int height);

// A text in R with the element's font at the view scale, placed by alignment and turn; spread
// over the width with autoSpace, wrapped only for alignment 0 unturned.
void DrawToolText(QPainter& painter, const QRect& R, const FontSpec& font, const QString& text, bool autoSpace,
                  TRotation angle, double scale, bool wordWrap, int alignment);

// Right edges of a table's columns in element pixels; the last column always ends at workRight.
// Column widths are millimetres drawn at mmPixel, whatever the view scale.
std::vector<int> GridColumnEdges(const TptGrid& grid, int workLeft, int workRight, double mmPixel);
// The head line's y in element pixels.
int GridHeadLine(const TptGrid& grid, int height, double mmPixel);

// Paints the element's whole design-time look (frame, content, grab marks when selected). Any
// failure of the content leaves the frame alone on the canvas; nothing is thrown.
void PaintTool(QPainter& painter, const TCustomTool& tool, double mmPixel);

} // namespace corlith
