#pragma once
// Fonts as templates store them. QFont knows no colour and no character set, so the model keeps
// all eight fields of the font text and makes a QFont only for painting.
#include "colors.h"

#include <QFont>
#include <QString>

namespace corlith {

struct FontSpec {
    QString Name;           // the requested face, kept as written even when the system substitutes it
    int Size = 9;           // points
    TColor Color = clWindowText;
    int Charset = 134;      // stored only; Qt picks glyphs by script
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    FontSpec();
    bool operator==(const FontSpec&) const = default;

    QFont toQFont() const;
};

// Eight fields, each followed by a comma: face, points, colour, character set and four style flags.
QString FontToText(const FontSpec& font);
// Reads as many fields as the text holds; the rest keep the defaults of a new FontSpec.
FontSpec TextToFont(const QString& text);

} // namespace corlith
