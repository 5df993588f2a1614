/*
 * Holds the process-wide date and time settings and converts through them. Every conversion first
 * rewrites the stored Pascal-style pattern into a Qt pattern, so the layout and separators in
 * Settings decide the text.
 */
#include "core/formats.h"

namespace formats {
namespace {
Settings& settings()
{
    static Settings s;
    return s;
}
} // namespace

const Settings& current() { return settings(); }

void apply(const Settings& s) { settings() = s; }

QString toQtPattern(const QString& pascalPattern)
{
    // Pascal: m after h is minutes (written nn/NN here), mm is month, hh 24-hour.
    QString out;
    const QString p = pascalPattern;
    // Walks runs of the same letter, ignoring case: "yyyy-mm-dd" becomes "yyyy-MM-dd" and
    // "hh:NN:ss" becomes "HH:mm:ss".
    for (int i = 0; i < p.size();) {
        QChar c = p[i].toLower();
        int run = 1;
        while (i + run < p.size() && p[i + run].toLower() == c)
            ++run;
        // Characters with no meaning are quoted as literal text, so "T" becomes "'T'".
        QString chunk = p.mid(i, run);
        // Every m run maps to month, so minutes must be written with n.
        if (c == QLatin1Char('y'))
            out += QString(run, QLatin1Char('y'));
        else if (c == QLatin1Char('m'))
            out += QString(run, QLatin1Char('M'));
        else if (c == QLatin1Char('d'))
            out += QString(run, QLatin1Char('d'));
        else if (c == QLatin1Char('h'))
            out += QString(run, QLatin1Char('H'));
        else if (c == QLatin1Char('n'))
            out += QString(run, QLatin1Char('m'));
        else if (c == QLatin1Char('s'))
            out += QString(run, QLatin1Char('s'));
        else if (c == QLatin1Char('-') || c == QLatin1Char('/'))
            out += QString(run, settings().dateSeparator);
        else if (c == QLatin1Char(':'))
            out += QString(run, settings().timeSeparator);
        else
            out += QLatin1Char('\'') + chunk + QLatin1Char('\'');
        i += run;
    }
    return out;
}

QString dateToText(const QDate& d) { return d.toString(toQtPattern(settings().shortDateFormat)); }

QString timeToText(const QTime& t) { return t.toString(toQtPattern(settings().shortTimeFormat)); }

QString dateTimeToText(const QDateTime& dt)
{
    return dateToText(dt.date()) + QLatin1Char(' ') + timeToText(dt.time());
}

// QDate::fromString is strict: text that does not match the short pattern gives an invalid QDate.
QDate textToDate(const QString& text) { return QDate::fromString(text, toQtPattern(settings().shortDateFormat)); }

QString formatDateTime(const QDateTime& dt, const QString& qtPattern) { return dt.toString(qtPattern); }

} // namespace formats
