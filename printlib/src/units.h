#pragma once
// Conversions shared by the scene, the template format and the page drawing.
#include <QString>
#include <QStringView>
#include <optional>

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

// Reads numbers in the user's number format: the user's decimal separator is the only one
// accepted. The separator is looked up once, when the reader is made, so that a loop over many
// cells does not ask the locale for every one.
class NumberReader {
public:
    // The separator of the default locale at this moment.
    NumberReader();
    // The number the text spells; none when it spells none.
    std::optional<double> Read(QStringView text) const;
    // The same, 0 when the text spells no number.
    double ReadOr0(QStringView text) const { return Read(text).value_or(0); }
    // The separator numbers are written with.
    const QString& Point() const { return point_; }

private:
    QString point_;
};

// The number the text spells in the user's number format; 0 when it spells none.
double SafeStrToFloat(const QString& text);
// The whole number the text spells; 0 when it spells none or does not fit 32 bits.
int SafeStrToInt(const QString& text);

} // namespace corlith
