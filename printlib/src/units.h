#pragma once
// Conversions shared by the scene, the template format and the page drawing.
#include <QString>

class QPaintDevice;

namespace corlith {

// Logical pixels per millimetre of a device, horizontally or vertically.
double PixelsPerMm(const QPaintDevice& device, bool horizontal);
// The same for the primary screen (what a designer window there would measure); 96 dpi without one.
double ScreenPixelsPerMm(bool horizontal);

// Truncation toward zero into int. NaN gives 0 and values beyond int saturate, since a plain cast
// of either is undefined.
int TruncToInt(double value);
// Nearest int, halves to the even neighbour, saturating like TruncToInt.
int NearestInt(double value);

// The number the text spells in the user's number format; 0 when it spells none.
double SafeStrToFloat(const QString& text);
// The whole number the text spells; 0 when it spells none or does not fit 32 bits.
int SafeStrToInt(const QString& text);

} // namespace corlith
