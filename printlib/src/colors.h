#pragma once
// Colours keep the stored 32-bit value (0x00BBGGRR; system colours 0xFF000000 + index), so that a
// template read and written again carries exactly the value it held.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace corlith {

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The identifier of a named colour, else "$" and eight upper-case hexadecimal digits.
QString ColorToText(TColor color);
// An identifier (any letter case), a "$"-prefixed hexadecimal number or a decimal number.
std::optional<TColor> TextToColor(const QString& text);

// Screen colour for painting; system colours come from the application palette. clNone and
// clDefault give an invalid colour (nothing is painted).
QColor ToQColor(TColor color);

} // namespace corlith
