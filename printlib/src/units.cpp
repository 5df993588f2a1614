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

double SafeStrToFloat(const QString& text)
{
    // The user's decimal separator is the only one accepted; the number module then reads it.
    QString s = text;
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String(".")) {
        if (s.contains(QLatin1Char('.')))
            return 0;
        s.replace(point, QLatin1String("."));
    }
    return num::parseOr(s.toStdString(), 0);
}

int SafeStrToInt(const QString& text)
{
    const auto value = num::parseInt(text.toStdString());
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return 0;
    return static_cast<int>(*value);
}

} // namespace corlith
