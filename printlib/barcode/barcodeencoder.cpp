// Text preparation, check digits and line code of TFlatBarcode.
#include "barcodetables.h"
#include "flatbarcode.h"

#include <vector>

namespace corlith {

namespace {

using bartables::code39Chars;
using bartables::code93Chars;
using bartables::codabarChars;

QString onlyDigits(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

QString upperAscii(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
    return out;
}

// Narrow/wide elements, bar first, to line code.
void appendElements(std::string& out, std::string_view wide)
{
    for (size_t i = 0; i < wide.size(); ++i) {
        const bool bar = i % 2 == 0;
        const bool isWide = wide[i] == '1';
        out += bar ? (isWide ? '6' : '5') : (isWide ? '1' : '0');
    }
}

// Runs of modules ('1' bar, '0' space) to line code; a run of n modules is class n - 1.
void appendModules(std::string& out, std::string_view modules)
{
    size_t i = 0;
    while (i < modules.size()) {
        size_t j = i;
        while (j < modules.size() && modules[j] == modules[i])
            ++j;
        const char base = modules[i] == '1' ? '5' : '0';
        out += char(base + int(j - i) - 1);
        i = j;
    }
}

std::string eanModules(int digit, char parity)
{
    std::string m = bartables::eanL[digit];
    if (parity == 'L')
        return m;
    for (char& c : m)
        c = c == '1' ? '0' : '1';
    if (parity == 'G')
        return std::string(m.rbegin(), m.rend());
    return m; // R
}

int digitAt(const QString& s, int i) { return s.at(i).unicode() - '0'; }

int code39Value(char32_t c)
{
    if (c >= 128)
        return -1;
    const auto pos = code39Chars.find(char(c));
    // '*' would end the symbol for a reader: it is not a data character.
    return pos == std::string_view::npos || pos >= 43 ? -1 : int(pos);
}

int code93Value(char32_t c)
{
    if (c >= 128)
        return -1;
    const auto pos = code93Chars.find(char(c));
    return pos == std::string_view::npos ? -1 : int(pos);
}

int codabarIndex(char32_t c)
{
    if (c >= 128)
        return -1;
    const auto pos = codabarChars.find(char(c));
    return pos == std::string_view::npos ? -1 : int(pos);
}

std::string code128LineCode(int start, const std::vector<int>& values)
{
    long long check = start;
    std::string counts = bartables::code128[start];
    for (size_t i = 0; i < values.size(); ++i) {
        check += (long long)values[i] * (long long)(i + 1);
        counts += bartables::code128[values[i]];
    }
    counts += bartables::code128[check % 103];
    counts += bartables::code128Stop;
    return TFlatBarcode::DigitsToLineCode(counts);
}

void appendDigitPairs(std::vector<int>& values, QString digits)
{
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    for (int i = 0; i + 1 < digits.size(); i += 2)
        values.push_back(digitAt(digits, i) * 10 + digitAt(digits, i + 1));
}

int msiCheckDigit(const QString& digits)
{
    // Digits in odd positions from the right, in their order, form a number that is doubled.
    QString odd;
    int evenSum = 0;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        const int fromRight = n - i;
        if (fromRight % 2)
            odd += digits.at(i);
        else
            evenSum += digitAt(digits, i);
    }
    // Doubling digit by digit keeps arbitrarily long numbers exact.
    int total = evenSum;
    int carry = 0;
    std::string doubled;
    for (int i = int(odd.size()) - 1; i >= 0; --i) {
        const int d = digitAt(odd, i) * 2 + carry;
        doubled += char('0' + d % 10);
        carry = d / 10;
    }
    if (carry)
        doubled += char('0' + carry);
    for (char c : doubled)
        total += c - '0';
    return (10 - total % 10) % 10;
}

// The UPC-A number that a UPC-E symbol stands for, without its check digit.
QString upceExpanded(const QString& six, int numberSystem)
{
    const QString d = six;
    const QString ns = QString::number(numberSystem);
    const QChar last = d.at(5);
    if (last <= QLatin1Char('2'))
        return ns + d.mid(0, 2) + last + QStringLiteral("0000") + d.mid(2, 3);
    if (last == QLatin1Char('3'))
        return ns + d.mid(0, 3) + QStringLiteral("00000") + d.mid(3, 2);
    if (last == QLatin1Char('4'))
        return ns + d.mid(0, 4) + QStringLiteral("00000") + d.mid(4, 1);
    return ns + d.mid(0, 5) + QStringLiteral("0000") + last;
}

} // namespace

std::string TFlatBarcode::DigitsToLineCode(std::string_view counts)
{
    std::string out;
    out.reserve(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        const int cls = counts[i] - '1';
        out += char((i % 2 == 0 ? '5' : '0') + cls);
    }
    return out;
}

QString TFlatBarcode::AddCheckDigit(const QString& digits, bool firstWeightOne)
{
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        const bool weightOne = (i % 2 == 0) == firstWeightOne;
        sum += digitAt(digits, i) * (weightOne ? 1 : 3);
    }
    return digits + QChar('0' + (10 - sum % 10) % 10);
}

QString TFlatBarcode::SupplementCheckDigit(const QString& digits)
{
    int sum = 0;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i)
        sum += digitAt(digits, i) * ((n - 1 - i) % 2 == 0 ? 3 : 9);
    return digits + QChar('0' + sum % 10);
}

QString TFlatBarcode::CompleteDigits(const QString& digits) const
{
    int n = 0;
    switch (m_codeType) {
    case TFlatColeType::EAN8: n = 7; break;
    case TFlatColeType::EAN13: n = 12; break;
    case TFlatColeType::UPC_A: n = 11; break;
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN: n = 6; break;
    case TFlatColeType::UPC_S2: n = 2; break;
    case TFlatColeType::UPC_S5: n = 5; break;
    default: return digits;
    }
    QString d = digits.left(n);
    while (d.size() < n)
        d += QLatin1Char('0');
    switch (m_codeType) {
    case TFlatColeType::EAN13:
        return AddCheckDigit(d, m_checkOdd);
    case TFlatColeType::EAN8:
    case TFlatColeType::UPC_A:
        return AddCheckDigit(d, !m_checkOdd);
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN: {
        // The standard UPC-E check digit: that of the UPC-A number the symbol stands for, so
        // that readers accept it.
        const int ns = m_codeType == TFlatColeType::UPC_EVEN ? 1 : 0;
        const QString full = AddCheckDigit(upceExpanded(d, ns), !m_checkOdd);
        return d + full.back();
    }
    default:
        return SupplementCheckDigit(d);
    }
}

QString TFlatBarcode::PrepareText() const
{
    switch (m_codeType) {
    case TFlatColeType::Code39:
    case TFlatColeType::Code93:
        return upperAscii(m_text);
    case TFlatColeType::Code39Ext:
    case TFlatColeType::Code93Ext: {
        const bool code93 = m_codeType == TFlatColeType::Code93Ext;
        QString out;
        for (char32_t c : m_text.toUcs4()) {
            if (c >= 128)
                continue;
            for (const char* p = bartables::code39FullAscii[c]; *p; ++p) {
                char ch = *p;
                if (code93 && p[1] != 0) {
                    switch (ch) {
                    case '$': ch = '['; break;
                    case '%': ch = ']'; break;
                    case '/': ch = '{'; break;
                    case '+': ch = '}'; break;
                    }
                }
                out += QLatin1Char(ch);
            }
        }
        return out;
    }
    case TFlatColeType::Code128A:
    case TFlatColeType::Code128B:
        return m_text;
    case TFlatColeType::Codabar: {
        // "A"-"D" are Codabar's start/stop characters: inside the data a reader stops there, so
        // only the data characters are kept.
        QString out;
        for (QChar c : upperAscii(m_text)) {
            const int i = codabarIndex(c.unicode());
            if (i >= 0 && i < 16)
                out += c;
        }
        return out;
    }
    case TFlatColeType::Code25IL: {
        // Interleaving needs pairs: a leading "0" keeps every digit in the symbol.
        QString d = onlyDigits(m_text);
        if (d.size() % 2)
            d.prepend(QLatin1Char('0'));
        return d;
    }
    default:
        return CompleteDigits(onlyDigits(m_text));
    }
}

BarcodeStatus TFlatBarcode::MakeLineCode(const QString& prepared, std::string* lineCode) const
{
    std::string out;
    const int n = int(prepared.size());
    auto digit = [&](int i) { return digitAt(prepared, i); };

    switch (m_codeType) {
    case TFlatColeType::Code25IL:
        out = "5050";
        for (int i = 0; i + 1 < n; i += 2) {
            const char* bars = bartables::twoOfFive[digit(i)];
            const char* spaces = bartables::twoOfFive[digit(i + 1)];
            for (int k = 0; k < 5; ++k) {
                out += bars[k] == '1' ? '6' : '5';
                out += spaces[k] == '1' ? '1' : '0';
            }
        }
        out += "605";
        break;
    case TFlatColeType::Code25IT:
        out = "606050";
        for (int i = 0; i < n; ++i)
            for (const char* p = bartables::twoOfFive[digit(i)]; *p; ++p)
                out += *p == '1' ? "60" : "50";
        out += "605060";
        break;
    case TFlatColeType::Code25Mx:
        out = "705050";
        for (int i = 0; i < n; ++i) {
            appendElements(out, bartables::twoOfFive[digit(i)]);
            out += '0';
        }
        out += "70505";
        break;
    case TFlatColeType::Code39:
    case TFlatColeType::Code39Ext: {
        appendElements(out, bartables::code39[43]);
        out += '0';
        int sum = 0;
        for (char32_t c : prepared.toUcs4()) {
            const int v = code39Value(c);
            if (v < 0)
                continue;
            sum += v;
            appendElements(out, bartables::code39[v]);
            out += '0';
        }
        if (m_checksum) {
            appendElements(out, bartables::code39[sum % 43]);
            out += '0';
        }
        appendElements(out, bartables::code39[43]);
        break;
    }
    case TFlatColeType::Code93:
    case TFlatColeType::Code93Ext: {
        std::vector<int> values;
        for (char32_t c : prepared.toUcs4()) {
            const int v = code93Value(c);
            if (v < 0)
                return BarcodeStatus::Code93BadData;
            values.push_back(v);
        }
        int c = 0, k = 0;
        const int count = int(values.size());
        for (int i = 0; i < count; ++i) {
            const int fromRight = count - i; // 1 for the rightmost
            c += values[i] * ((fromRight - 1) % 20 + 1);
            k += values[i] * (fromRight % 15 + 1);
        }
        c %= 47;
        k = (k + c) % 47;
        std::string counts(bartables::code93Start);
        for (int v : values)
            counts += bartables::code93[v];
        counts += bartables::code93[c];
        counts += bartables::code93[k];
        counts += bartables::code93Stop;
        out = DigitsToLineCode(counts);
        break;
    }
    case TFlatColeType::Code128A:
    case TFlatColeType::Code128B: {
        const char32_t last = m_codeType == TFlatColeType::Code128A ? U'_' : U'~';
        std::vector<int> values;
        for (char32_t c : prepared.toUcs4())
            values.push_back(c >= U' ' && c <= last ? int(c - U' ') : 0);
        out = code128LineCode(m_codeType == TFlatColeType::Code128A ? 103 : 104, values);
        break;
    }
    case TFlatColeType::Code128C: {
        std::vector<int> values;
        appendDigitPairs(values, prepared);
        out = code128LineCode(105, values);
        break;
    }
    case TFlatColeType::EAN128A:
    case TFlatColeType::EAN128B:
    case TFlatColeType::EAN128C: {
        std::vector<int> values{102};
        const QString digits = m_checksum ? AddCheckDigit(prepared, true) : prepared;
        int start = 105;
        if (m_codeType == TFlatColeType::EAN128C) {
            appendDigitPairs(values, digits);
        } else {
            start = m_codeType == TFlatColeType::EAN128A ? 103 : 104;
            for (int i = 0; i < digits.size(); ++i)
                values.push_back(digitAt(digits, i) + 16);
        }
        out = code128LineCode(start, values);
        break;
    }
    case TFlatColeType::CodeMSI:
        out = "60";
        for (int i = 0; i <= n; ++i) {
            const int d = i < n ? digit(i) : msiCheckDigit(prepared);
            for (int bit = 3; bit >= 0; --bit)
                out += (d >> bit) & 1 ? "60" : "51";
        }
        out += "515";
        break;
    case TFlatColeType::PostNet:
        out = "51";
        for (int i = 0; i < n; ++i)
            for (const char* p = bartables::postnet[digit(i)]; *p; ++p) {
                out += *p == '1' ? '5' : 'A';
                out += '1';
            }
        out += '5';
        break;
    case TFlatColeType::Codabar:
        appendElements(out, bartables::codabar[16]);
        out += '0';
        for (char32_t c : prepared.toUcs4()) {
            const int i = codabarIndex(c);
            if (i < 0 || i >= 16)
                continue;
            appendElements(out, bartables::codabar[i]);
            out += '0';
        }
        appendElements(out, bartables::codabar[17]);
        break;
    case TFlatColeType::EAN13:
    case TFlatColeType::EAN8:
    case TFlatColeType::UPC_A: {
        // Digits left of the centre guard; EAN-13's first digit is carried by their parities.
        int first = 0, half = 0;
        const char* parity = "LLLLLL";
        if (m_codeType == TFlatColeType::EAN13) {
            first = 1;
            half = 6;
            parity = bartables::ean13Parity[digit(0)];
        } else {
            half = n / 2;
        }
        std::string modules = "101";
        for (int i = 0; i < half; ++i)
            modules += eanModules(digit(first + i), parity[i]);
        modules += "01010";
        for (int i = first + half; i < n; ++i)
            modules += eanModules(digit(i), 'R');
        modules += "101";
        appendModules(out, modules);
        break;
    }
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN: {
        const char* parity = bartables::upceParity[digit(6)];
        const bool invert = m_codeType == TFlatColeType::UPC_EVEN;
        std::string modules = "101";
        for (int i = 0; i < 6; ++i) {
            char p = parity[i];
            if (invert)
                p = p == 'G' ? 'L' : 'G';
            modules += eanModules(digit(i), p);
        }
        modules += "010101";
        appendModules(out, modules);
        break;
    }
    case TFlatColeType::UPC_S2:
    case TFlatColeType::UPC_S5: {
        static const char* const s2Parity[4] = {"LL", "LG", "GL", "GG"};
        const bool two = m_codeType == TFlatColeType::UPC_S2;
        const int count = two ? 2 : 5;
        const char* parity = two ? s2Parity[(digit(0) * 10 + digit(1)) % 4] : bartables::ean5Parity[digit(5)];
        std::string modules = "1011";
        for (int i = 0; i < count; ++i) {
            if (i)
                modules += "01";
            modules += eanModules(digit(i), parity[i]);
        }
        appendModules(out, modules);
        break;
    }
    }
    *lineCode = std::move(out);
    return BarcodeStatus::Ok;
}

} // namespace corlith
