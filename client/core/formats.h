#pragma once
// Process-wide date and time formats. Every conversion of a date or time to or from text in
// the program goes through here, so that the fixed formats hold whatever the user's locale is.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace formats {

struct Settings {
    QString shortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString longDateFormat = QStringLiteral("yyyy-mm-dd");
    QString shortTimeFormat = QStringLiteral("hh:NN:ss");
    QString longTimeFormat = QStringLiteral("hh:NN:ss");
    QChar dateSeparator = QLatin1Char('-');
    QChar timeSeparator = QLatin1Char(':');
};

// The settings in force; set once at start-up by apply().
const Settings& current();
void apply(const Settings& s);

// Pascal-style pattern (yyyy, mm, dd, hh, nn, ss) -> Qt pattern.
QString toQtPattern(const QString& pascalPattern);

QString dateToText(const QDate& d);            // short date format
QString timeToText(const QTime& t);            // short time format
QString dateTimeToText(const QDateTime& dt);   // date, blank, time
// Strict reading of the short date format; an invalid date for anything else.
QDate textToDate(const QString& text);
// Any Qt pattern, for the few places that need another layout ("YYMMddHHmmss", "YYYY-MM-dd").
QString formatDateTime(const QDateTime& dt, const QString& qtPattern);

} // namespace formats
