// Text preparation, check digits and line code of TFlatBarcode.
#include "barcodetables.h"
#include "flatbarcode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace corlith {

namespace {

using bartables::code39Chars;
using bartables::code93Chars;
using bartables::codabarChars;

QString onlyDigits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

QString upperAscii(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (QChar c : text)
        *to++ = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
    return out;
}

// Line code is written into a string sized for the longest result up front, so that no append
// reallocates and no piece needs a string of its own.
class LineWriter {
public:
    explicit LineWriter(std::string& out, size_t most) : out_(out)
    {
        out_.resize(most);
        p_ = out_.data();
    }
    ~LineWriter() { out_.resize(size_t(p_ - out_.data())); }

    void put(char c) { *p_++ = c; }
    void put(std::string_view s)
    {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // Narrow/wide elements, bar first ('1' wide).
    void elements(std::string_view wide)
    {
        for (size_t i = 0; i < wide.size(); ++i) {
            const bool isWide = wide[i] == '1';
            *p_++ = i % 2 == 0 ? (isWide ? '6' : '5') : (isWide ? '1' : '0');
        }
    }
    // Module counts, bar first: a count d is width class d - 1.
    void counts(std::string_view counts)
    {
        for (size_t i = 0; i < counts.size(); ++i)
            *p_++ = char((i % 2 == 0 ? '5' : '0') + (counts[i] - '1'));
    }
    // Runs of modules ('1' bar, '0' space): a run of n modules is class n - 1.
    void modules(std::string_view modules)
    {
        size_t i = 0;
        while (i < modules.size()) {
            size_t j = i;
            while (j < modules.size() && modules[j] == modules[i])
                ++j;
            const char base = modules[i] == '1' ? '5' : '0';
            *p_++ = char(base + int(j - i) - 1);
            i = j;
        }
    }

private:
    std::string& out_;
    char* p_;
};

// A module buffer on the stack for the usual sizes.
class ModuleBuffer {
public:
    explicit ModuleBuffer(size_t most)
    {
        if (most > sizeof local_) {
            heap_.resize(most);
            begin_ = heap_.data();
        }
        p_ = begin_;
    }
    void put(std::string_view s)
    {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // Seven modules of an EAN/UPC digit in set L, G or R ('1' bar). R is L inverted, G is R
    // reversed.
    void ean(int digit, char parity)
    {
        const char* l = bartables::eanL[digit];
        if (parity == 'L') {
            std::memcpy(p_, l, 7);
        } else if (parity == 'G') {
            for (int k = 0; k < 7; ++k)
                p_[k] = l[6 - k] == '1' ? '0' : '1';
        } else {
            for (int k = 0; k < 7; ++k)
                p_[k] = l[k] == '1' ? '0' : '1';
        }
        p_ += 7;
    }
    std::string_view view() const { return std::string_view(begin_, size_t(p_ - begin_)); }

private:
    char local_[160];
    std::vector<char> heap_;
    char* begin_ = local_;
    char* p_;
};

int digitAt(const QString& s, int i) { return s.at(i).unicode() - '0'; }

// Place of each ASCII character in a symbology's character list, -1 where it has none.
constexpr std::array<signed char, 128> placesIn(std::string_view chars)
{
    std::array<signed char, 128> places{};
    for (signed char& p : places)
        p = -1;
    for (size_t i = 0; i < chars.size(); ++i)
        places[size_t(chars[i])] = (signed char)i;
    return places;
}
constexpr auto code39Places = placesIn(code39Chars);
constexpr auto code93Places = placesIn(code93Chars);
constexpr auto codabarPlaces = placesIn(codabarChars);

int code39Value(char32_t c)
{
    if (c >= 128)
        return -1;
    // '*' would end the symbol for a reader: it is not a data character.
    const int pos = code39Places[c];
    return pos >= 43 ? -1 : pos;
}

int code93Value(char32_t c) { return c >= 128 ? -1 : code93Places[c]; }

int codabarIndex(char32_t c) { return c >= 128 ? -1 : codabarPlaces[c]; }

// Calls f for each character of s as toUcs4() lists them: a surrogate pair is one character, a
// lone surrogate one (U+FFFD). Only ASCII is told apart; the rest is given as U+FFFD.
template <typename F> void forEachCharacter(const QString& s, F f)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = p + s.size();
    while (p < end) {
        const char16_t u = *p++;
        if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p))
            ++p;
        f(u < 128 ? char32_t(u) : U'\uFFFD');
    }
}

int characterCount(const QString& s)
{
    int n = 0;
    forEachCharacter(s, [&n](char32_t) { ++n; });
    return n;
}

// Code 128: start, values, modulo-103 check and stop, written as they come.
class Code128Writer {
public:
    Code128Writer(std::string& out, int start, int values) : w_(out, size_t(values + 3) * 6 + 7), check_(start)
    {
        w_.counts(bartables::code128[start]);
    }
    void add(int value)
    {
        check_ += (long long)value * (long long)++count_;
        w_.counts(bartables::code128[value]);
    }
    // Digits as pairs; an odd count gets a leading 0.
    void addDigitPairs(const QString& digits)
    {
        int i = 0;
        if (digits.size() % 2)
            add(digitAt(digits, i++));
        for (; i + 1 < digits.size(); i += 2)
            add(digitAt(digits, i) * 10 + digitAt(digits, i + 1));
    }
    ~Code128Writer()
    {
        w_.counts(bartables::code128[check_ % 103]);
        w_.counts(bartables::code128Stop);
    }

private:
    LineWriter w_;
    long long check_;
    long long count_ = 0;
};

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

namespace {

// Check digit over digits with weights alternating 1,3 (firstWeightOne) or 3,1 from the left.
int checkDigit(const char16_t* digits, int n, bool firstWeightOne)
{
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const bool weightOne = (i % 2 == 0) == firstWeightOne;
        sum += (digits[i] - '0') * (weightOne ? 1 : 3);
    }
    return (10 - sum % 10) % 10;
}

// Weights 3,9 alternating from the right; check = sum mod 10.
int supplementCheckDigit(const char16_t* digits, int n)
{
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (digits[i] - '0') * ((n - 1 - i) % 2 == 0 ? 3 : 9);
    return sum % 10;
}

// Digits that CompleteDigits pads or cuts to for the symbology; 0 where it keeps them.
int completedCount(TFlatColeType type)
{
    switch (type) {
    case TFlatColeType::EAN8: return 7;
    case TFlatColeType::EAN13: return 12;
    case TFlatColeType::UPC_A: return 11;
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN: return 6;
    case TFlatColeType::UPC_S2: return 2;
    case TFlatColeType::UPC_S5: return 5;
    default: return 0;
    }
}

} // namespace

QString TFlatBarcode::AddCheckDigit(const QString& digits, bool firstWeightOne)
{
    return digits + QChar('0' + checkDigit(reinterpret_cast<const char16_t*>(digits.constData()), int(digits.size()), firstWeightOne));
}

QString TFlatBarcode::SupplementCheckDigit(const QString& digits)
{
    return digits + QChar('0' + supplementCheckDigit(reinterpret_cast<const char16_t*>(digits.constData()), int(digits.size())));
}

QString TFlatBarcode::CompleteDigits(const QString& digits) const
{
    const int n = completedCount(m_codeType);
    if (n == 0)
        return digits;
    if (m_codeType == TFlatColeType::UPC_EODD || m_codeType == TFlatColeType::UPC_EVEN) {
        QString d = digits.left(n);
        while (d.size() < n)
            d += QLatin1Char('0');
        // The standard UPC-E check digit: that of the UPC-A number the symbol stands for, so
        // that readers accept it.
        const int ns = m_codeType == TFlatColeType::UPC_EVEN ? 1 : 0;
        const QString full = AddCheckDigit(upceExpanded(d, ns), !m_checkOdd);
        return d + full.back();
    }
    // The n digits and the check digit, in one piece.
    QString out(n + 1, QLatin1Char('0'));
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    std::copy_n(reinterpret_cast<const char16_t*>(digits.constData()), std::min<qsizetype>(digits.size(), n), d);
    int check = 0;
    switch (m_codeType) {
    case TFlatColeType::EAN13: check = checkDigit(d, n, m_checkOdd); break;
    case TFlatColeType::EAN8:
    case TFlatColeType::UPC_A: check = checkDigit(d, n, !m_checkOdd); break;
    default: check = supplementCheckDigit(d, n); break;
    }
    d[n] = char16_t('0' + check);
    return out;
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
    default: {
        const int n = completedCount(m_codeType);
        if (n > 0 && m_codeType != TFlatColeType::UPC_EODD && m_codeType != TFlatColeType::UPC_EVEN) {
            // Only the first n digits count: they are gathered without a string of their own.
            QChar first[12];
            int k = 0;
            for (QChar c : m_text)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                    if (k == n)
                        break;
                    first[k++] = c;
                }
            return CompleteDigits(QString::fromRawData(first, k));
        }
        return CompleteDigits(onlyDigits(m_text));
    }
    }
}

namespace {

// Line code of each symbology family, from the prepared text.

void twoOfFiveLines(TFlatColeType type, const QString& prepared, std::string& out)
{
    const int n = int(prepared.size());
    const auto digit = [&](int i) { return digitAt(prepared, i); };
    if (type == TFlatColeType::Code25IL) {
        LineWriter w(out, size_t(n) * 5 + 7);
        w.put("5050");
        for (int i = 0; i + 1 < n; i += 2) {
            const char* bars = bartables::twoOfFive[digit(i)];
            const char* spaces = bartables::twoOfFive[digit(i + 1)];
            for (int k = 0; k < 5; ++k) {
                w.put(bars[k] == '1' ? '6' : '5');
                w.put(spaces[k] == '1' ? '1' : '0');
            }
        }
        w.put("605");
    } else if (type == TFlatColeType::Code25IT) {
        LineWriter w(out, size_t(n) * 10 + 12);
        w.put("606050");
        for (int i = 0; i < n; ++i)
            for (const char* p = bartables::twoOfFive[digit(i)]; *p; ++p)
                w.put(*p == '1' ? "60" : "50");
        w.put("605060");
    } else {
        LineWriter w(out, size_t(n) * 6 + 11);
        w.put("705050");
        for (int i = 0; i < n; ++i) {
            w.elements(bartables::twoOfFive[digit(i)]);
            w.put('0');
        }
        w.put("70505");
    }
}

void code39Lines(const QString& prepared, bool checksum, std::string& out)
{
    LineWriter w(out, size_t(prepared.size() + 3) * 10);
    w.elements(bartables::code39[43]);
    w.put('0');
    int sum = 0;
    forEachCharacter(prepared, [&](char32_t c) {
        const int v = code39Value(c);
        if (v < 0)
            return;
        sum += v;
        w.elements(bartables::code39[v]);
        w.put('0');
    });
    if (checksum) {
        w.elements(bartables::code39[sum % 43]);
        w.put('0');
    }
    w.elements(bartables::code39[43]);
}

BarcodeStatus code93Lines(const QString& prepared, std::string& out)
{
    // C and K weigh the values from the right, so all are read first.
    const int n = int(prepared.size());
    int local[64];
    std::vector<int> heap;
    int* values = local;
    if (n > 64) {
        heap.resize(size_t(n));
        values = heap.data();
    }
    int count = 0;
    bool bad = false;
    forEachCharacter(prepared, [&](char32_t c) {
        const int v = code93Value(c);
        bad = bad || v < 0;
        values[count++] = v;
    });
    if (bad)
        return BarcodeStatus::Code93BadData;
    int c = 0, k = 0;
    for (int i = 0; i < count; ++i) {
        const int fromRight = count - i; // 1 for the rightmost
        c += values[i] * ((fromRight - 1) % 20 + 1);
        k += values[i] * (fromRight % 15 + 1);
    }
    c %= 47;
    k = (k + c) % 47;
    LineWriter w(out, size_t(count + 2) * 6 + 13);
    w.counts(bartables::code93Start);
    for (int i = 0; i < count; ++i)
        w.counts(bartables::code93[values[i]]);
    w.counts(bartables::code93[c]);
    w.counts(bartables::code93[k]);
    w.counts(bartables::code93Stop);
    return BarcodeStatus::Ok;
}

// Code 128 A, B and C, and their EAN-128 forms (FNC1 first, digits only).
void code128Lines(TFlatColeType type, const QString& prepared, bool checksum, std::string& out)
{
    switch (type) {
    case TFlatColeType::Code128A:
    case TFlatColeType::Code128B: {
        const bool a = type == TFlatColeType::Code128A;
        const char32_t last = a ? U'_' : U'~';
        Code128Writer w(out, a ? 103 : 104, characterCount(prepared));
        forEachCharacter(prepared, [&](char32_t c) { w.add(c >= U' ' && c <= last ? int(c - U' ') : 0); });
        break;
    }
    case TFlatColeType::Code128C: {
        Code128Writer w(out, 105, int(prepared.size()) / 2 + 1);
        w.addDigitPairs(prepared);
        break;
    }
    default: {
        const QString digits = checksum ? TFlatBarcode::AddCheckDigit(prepared, true) : prepared;
        const int count = int(digits.size());
        if (type == TFlatColeType::EAN128C) {
            Code128Writer w(out, 105, count / 2 + 2);
            w.add(102);
            w.addDigitPairs(digits);
        } else {
            Code128Writer w(out, type == TFlatColeType::EAN128A ? 103 : 104, count + 1);
            w.add(102);
            for (int i = 0; i < count; ++i)
                w.add(digitAt(digits, i) + 16);
        }
        break;
    }
    }
}

void msiLines(const QString& prepared, std::string& out)
{
    const int n = int(prepared.size());
    LineWriter w(out, size_t(n + 1) * 8 + 5);
    w.put("60");
    for (int i = 0; i <= n; ++i) {
        const int d = i < n ? digitAt(prepared, i) : msiCheckDigit(prepared);
        for (int bit = 3; bit >= 0; --bit)
            w.put((d >> bit) & 1 ? "60" : "51");
    }
    w.put("515");
}

void postNetLines(const QString& prepared, std::string& out)
{
    const int n = int(prepared.size());
    LineWriter w(out, size_t(n) * 10 + 3);
    w.put("51");
    for (int i = 0; i < n; ++i)
        for (const char* p = bartables::postnet[digitAt(prepared, i)]; *p; ++p) {
            w.put(*p == '1' ? '5' : 'A');
            w.put('1');
        }
    w.put('5');
}

void codabarLines(const QString& prepared, std::string& out)
{
    LineWriter w(out, size_t(prepared.size() + 2) * 8);
    w.elements(bartables::codabar[16]);
    w.put('0');
    forEachCharacter(prepared, [&](char32_t c) {
        const int i = codabarIndex(c);
        if (i < 0 || i >= 16)
            return;
        w.elements(bartables::codabar[i]);
        w.put('0');
    });
    w.elements(bartables::codabar[17]);
}

// EAN-13, EAN-8 and UPC-A: digits left and right of the centre guard.
void eanLines(TFlatColeType type, const QString& prepared, std::string& out)
{
    const int n = int(prepared.size());
    const auto digit = [&](int i) { return digitAt(prepared, i); };
    // Digits left of the centre guard; EAN-13's first digit is carried by their parities.
    int first = 0, half = 0;
    const char* parity = "LLLLLL";
    if (type == TFlatColeType::EAN13) {
        first = 1;
        half = 6;
        parity = bartables::ean13Parity[digit(0)];
    } else {
        half = n / 2;
    }
    ModuleBuffer modules(size_t(std::max(n, first + half)) * 7 + 11);
    modules.put("101");
    for (int i = 0; i < half; ++i)
        modules.ean(digit(first + i), parity[i]);
    modules.put("01010");
    for (int i = first + half; i < n; ++i)
        modules.ean(digit(i), 'R');
    modules.put("101");
    LineWriter(out, modules.view().size()).modules(modules.view());
}

void upcELines(TFlatColeType type, const QString& prepared, std::string& out)
{
    const char* parity = bartables::upceParity[digitAt(prepared, 6)];
    const bool invert = type == TFlatColeType::UPC_EVEN;
    ModuleBuffer modules(6 * 7 + 9);
    modules.put("101");
    for (int i = 0; i < 6; ++i) {
        char p = parity[i];
        if (invert)
            p = p == 'G' ? 'L' : 'G';
        modules.ean(digitAt(prepared, i), p);
    }
    modules.put("010101");
    LineWriter(out, modules.view().size()).modules(modules.view());
}

// The two- and five-digit add-ons.
void supplementLines(TFlatColeType type, const QString& prepared, std::string& out)
{
    static const char* const s2Parity[4] = {"LL", "LG", "GL", "GG"};
    const auto digit = [&](int i) { return digitAt(prepared, i); };
    const bool two = type == TFlatColeType::UPC_S2;
    const int count = two ? 2 : 5;
    const char* parity = two ? s2Parity[(digit(0) * 10 + digit(1)) % 4] : bartables::ean5Parity[digit(5)];
    ModuleBuffer modules(size_t(count) * 9 + 4);
    modules.put("1011");
    for (int i = 0; i < count; ++i) {
        if (i)
            modules.put("01");
        modules.ean(digit(i), parity[i]);
    }
    LineWriter(out, modules.view().size()).modules(modules.view());
}

} // namespace

BarcodeStatus TFlatBarcode::MakeLineCode(const QString& prepared, std::string* lineCode) const
{
    std::string out;
    switch (m_codeType) {
    case TFlatColeType::Code25IL:
    case TFlatColeType::Code25IT:
    case TFlatColeType::Code25Mx:
        twoOfFiveLines(m_codeType, prepared, out);
        break;
    case TFlatColeType::Code39:
    case TFlatColeType::Code39Ext:
        code39Lines(prepared, m_checksum, out);
        break;
    case TFlatColeType::Code93:
    case TFlatColeType::Code93Ext:
        if (code93Lines(prepared, out) != BarcodeStatus::Ok)
            return BarcodeStatus::Code93BadData;
        break;
    case TFlatColeType::Code128A:
    case TFlatColeType::Code128B:
    case TFlatColeType::Code128C:
    case TFlatColeType::EAN128A:
    case TFlatColeType::EAN128B:
    case TFlatColeType::EAN128C:
        code128Lines(m_codeType, prepared, m_checksum, out);
        break;
    case TFlatColeType::CodeMSI: msiLines(prepared, out); break;
    case TFlatColeType::PostNet: postNetLines(prepared, out); break;
    case TFlatColeType::Codabar: codabarLines(prepared, out); break;
    case TFlatColeType::EAN13:
    case TFlatColeType::EAN8:
    case TFlatColeType::UPC_A:
        eanLines(m_codeType, prepared, out);
        break;
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN:
        upcELines(m_codeType, prepared, out);
        break;
    case TFlatColeType::UPC_S2:
    case TFlatColeType::UPC_S5:
        supplementLines(m_codeType, prepared, out);
        break;
    }
    *lineCode = std::move(out);
    return BarcodeStatus::Ok;
}

} // namespace corlith
