#include "units.h"

#include "common/numbers.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPaintDevice>
#include <QScreen>
#include <climits>
#include <cmath>

namespace corlith {

double PixelsPerMm(const QPaintDevice& device, bool horizontal)
{
    return (horizontal ? device.logicalDpiX() : device.logicalDpiY()) / 25.4;
}

double ScreenPixelsPerMm(bool horizontal)
{
    double dpi = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    }
    return dpi / 25.4;
}

int TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

int NearestInt(double value)
{
    return TruncToInt(num::roundHalfEven(value));
}

NumberReader::NumberReader() : point_(QLocale().decimalPoint()) {}

std::optional<double> NumberReader::Read(QStringView text) const
{
    // The user's decimal separator is the only one accepted; the number module then reads it.
    // Short texts (every number) are copied into a buffer on the stack; a character outside ASCII
    // can be part of no number, so it stands in as one that is no blank and no digit either.
    const bool singlePoint = point_.size() == 1;
    const char16_t point = singlePoint ? point_.at(0).unicode() : u'.';
    if (!singlePoint || text.size() > 64) {
        QString s = text.toString();
        if (point_ != QLatin1String(".")) {
            if (s.contains(QLatin1Char('.')))
                return std::nullopt;
            s.replace(point_, QLatin1String("."));
        }
        return num::parse(s.toStdString());
    }
    char buf[64];
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == point) {
            buf[i] = '.';
        } else if (c == u'.') {
            return std::nullopt;  // a point that is not the user's separator
        } else {
            buf[i] = c < 0x80 ? static_cast<char>(c) : '\x7f';
        }
    }
    return num::parse(std::string_view(buf, static_cast<size_t>(n)));
}

double SafeStrToFloat(const QString& text) { return NumberReader().ReadOr0(text); }

int SafeStrToInt(const QString& text)
{
    const auto value = num::parseInt(text.toStdString());
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return 0;
    return static_cast<int>(*value);
}

} // namespace corlith
