#pragma once
// Reading line code back into modules, so tests can compare with other tools' patterns.
#include "flatbarcode.h"

#include <QString>
#include <string>

namespace bartest {

inline int widthClassOf(char c)
{
    if (c >= 'A')
        return c - 'A';
    return c >= '5' ? c - '5' : c - '0';
}

inline bool isBar(char c) { return c >= '5'; }

// One character per module at Modul 1 and ratio 2: '1' bar (full or short), '0' space.
inline std::string modules(const std::string& lineCode)
{
    std::string out;
    for (char c : lineCode)
        out += std::string(widthClassOf(c) + 1, isBar(c) ? '1' : '0');
    return out;
}

// Module count of each element ("211214" for the Code 128 start B).
inline std::string counts(const std::string& lineCode)
{
    std::string out;
    for (char c : lineCode)
        out += char('1' + widthClassOf(c));
    return out;
}

// Bars and spaces as narrow (lower case) or wide (upper case): "b" "B" "s" "S".
inline std::string narrowWide(const std::string& modules)
{
    std::string out;
    size_t i = 0;
    while (i < modules.size()) {
        size_t j = i;
        while (j < modules.size() && modules[j] == modules[i])
            ++j;
        const bool bar = modules[i] == '1';
        out += (j - i > 1) ? (bar ? 'B' : 'S') : (bar ? 'b' : 's');
        i = j;
    }
    return out;
}

inline std::string stripTrailingSpace(std::string s)
{
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    return s;
}

inline QString unescape(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == QLatin1Char('t') ? QChar('\t') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

inline std::string lineCodeOf(corlith::TFlatBarcode& bc)
{
    std::string lc;
    bc.MakeLineCode(bc.PrepareText(), &lc);
    return lc;
}

inline corlith::TFlatBarcode make(corlith::TFlatColeType type, const QString& text, bool checksum = false)
{
    corlith::TFlatBarcode bc;
    bc.setCodeType(type);
    bc.setText(text);
    bc.setChecksum(checksum);
    return bc;
}

} // namespace bartest
