/*
 * Makes a QFont from a stored FontSpec for painting and converts FontSpec to and from its
 * comma-separated text. FontToText writes the eight fields in the order TextToFont reads them. A
 * spec whose face holds no comma therefore reads back unchanged.
 */
#include "fonttext.h"

#include "texts.h"
#include "common/fontfaces.h"
#include "common/numbers.h"

namespace corlith {
namespace {

// Text that does not parse, or falls outside int, gives the fallback.
int intOr(const QString& field, int fallback)
{
    const auto value = num::parseInt(field.toStdString());
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return fallback;
    return static_cast<int>(*value);
}

QString flag(bool on) { return on ? QString::fromLatin1("1") : QString::fromLatin1("0"); }

} // namespace

FontSpec::FontSpec() : Name(QString::fromUtf8(texts::kDefaultFace)) {}

QFont FontSpec::toQFont() const
{
    QFont font;
    fontfaces::SetFace(font, Name);
    // Qt does not take a point size of zero or less, so such sizes become 1 point.
    font.setPointSize(Size > 0 ? Size : 1);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

QString FontToText(const FontSpec& font)
{
    // A comma in the face would shift every later field when read back.
    QString face = font.Name;
    face.remove(QLatin1Char(','));
    QString out;
    out += face + QLatin1Char(',');
    out += QString::number(font.Size) + QLatin1Char(',');
    out += QString::number(font.Color) + QLatin1Char(',');
    out += QString::number(font.Charset) + QLatin1Char(',');
    out += flag(font.Bold) + QLatin1Char(',');
    out += flag(font.Italic) + QLatin1Char(',');
    out += flag(font.Underline) + QLatin1Char(',');
    out += flag(font.StrikeOut) + QLatin1Char(',');
    return out;
}

FontSpec TextToFont(const QString& text)
{
    FontSpec font;
    QString rest = text;
    // Only a field followed by a comma is read. "Arial,12" sets the face to Arial, but the size
    // stays at the default 9 because "12" has no comma after it.
    for (int field = 1; field <= 8; ++field) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        const QString value = rest.left(comma);
        rest = rest.mid(comma + 1);
        // Any flag text other than exactly "1" reads as off.
        const bool on = value == QLatin1String("1");
        switch (field) {
        case 1: font.Name = value; break;
        // A size field that is present but does not parse gives 8, while a missing one keeps the
        // default 9.
        case 2: font.Size = intOr(value, 8); break;
        case 3: font.Color = intOr(value, 0); break;
        case 4: font.Charset = intOr(value, 134); break;
        case 5: font.Bold = on; break;
        case 6: font.Italic = on; break;
        case 7: font.Underline = on; break;
        case 8: font.StrikeOut = on; break;
        }
    }
    return font;
}

} // namespace corlith
