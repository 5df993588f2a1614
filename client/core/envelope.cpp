#include "core/envelope.h"

#include <cctype>

QString UnescapeUnicode(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype at = text.indexOf(QLatin1String("\\u"), pos);
        if (at < 0)
            break;
        out += QStringView(text).mid(pos, at - pos);
        if (at + 6 > text.size())
            throw UnescapeError("short \\u escape");
        bool ok = false;
        const uint code = QStringView(text).mid(at + 2, 4).toUInt(&ok, 16);
        // toUInt would take a sign or blanks; only four hex digits count.
        for (qsizetype k = at + 2; k < at + 6; ++k)
            if (!isxdigit(text[k].unicode() < 128 ? static_cast<int>(text[k].unicode()) : 'g'))
                ok = false;
        if (!ok)
            throw UnescapeError("bad \\u escape");
        out += QChar(static_cast<char16_t>(code));
        pos = at + 6;
    }
    out += QStringView(text).mid(pos);
    return out;
}

bool IsEnvelope(const QString& body)
{
    return body.startsWith(QLatin1String("{\"ret\""), Qt::CaseInsensitive) && body.endsWith(QLatin1Char('}'));
}

