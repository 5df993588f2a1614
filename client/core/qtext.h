#pragma once
// QString forms of the common text and number rules.
#include "common/numbers.h"
#include "common/text.h"

#include <QString>
#include <optional>

namespace qtext {

// Pascal trim: characters <= U+0020 at both ends (QString::trimmed would also take U+3000).
inline QString trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

inline std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }
inline QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

inline std::optional<double> toNumber(const QString& s) { return num::parse(utf8(s)); }
inline QString formatNumber(double v) { return fromUtf8(num::format(v)); }

// Byte length of the UTF-8 form (the length checks of the dialogs count bytes).
inline int byteLength(const QString& s) { return static_cast<int>(s.toUtf8().size()); }

} // namespace qtext
