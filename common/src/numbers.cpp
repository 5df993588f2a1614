/*
 * Parses and formats numbers independently of the process locale. parse and parseInt first check
 * the exact shape of the text and only then convert it with from_chars. general turns to_chars
 * output at 15 significant digits into either an "E" exponent form or plain digits. roundTo rounds
 * half-even on the 15-digit decimal value, and formatFixed builds on it.
 */
#include "common/numbers.h"
#include "common/text.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace num {

std::optional<double> parse(std::string_view text)
{
    std::string_view s = text::trimView(text);
    if (s.empty())
        return std::nullopt;
    // Validate the shape first: from_chars would accept "inf", "nan" and hex forms.
    size_t i = 0;
    // A leading '+' is allowed here and removed below, since from_chars rejects it.
    if (s[i] == '+' || s[i] == '-')
        ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    // The digits may sit on either side of the point, so ".5" and "5." pass and "." alone fails.
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++expDigits; }
        // An exponent needs at least one digit: "1e" and "1e+" are rejected.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    std::string_view body = s;
    if (body.front() == '+')
        body.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Overflowing input such as "1e999" makes from_chars report an error, so it yields nullopt,
    // not infinity.
    if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseOr(std::string_view text, double fallback)
{
    auto v = parse(text);
    return v ? *v : fallback;
}

std::optional<long long> parseInt(std::string_view text)
{
    std::string_view s = text::trimView(text);
    if (s.empty())
        return std::nullopt;
    if (s.front() == '+')
        s.remove_prefix(1);
    // A lone "+" or "-" has no digits and is rejected here, before from_chars sees it.
    if (s.empty() || (s.front() == '-' && s.size() == 1))
        return std::nullopt;
    for (size_t i = (s.front() == '-') ? 1 : 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Values outside the long long range make from_chars fail, so they give nullopt and not a
    // wrapped number.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<long long> wholeValue(double value)
{
    // -2^63 is a long long, 2^63 is not; NaN fails every comparison.
    constexpr double kLimit = 9223372036854775808.0;
    // The negated test also rejects NaN and both infinities. Fractions such as 2.5 are refused
    // rather than truncated.
    if (!(value >= -kLimit && value < kLimit) || std::trunc(value) != value)
        return std::nullopt;
    return static_cast<long long>(value);
}

namespace {

// Splits %.15g output into mantissa and exponent and rewrites it in the system's style.
std::string general(double value, bool allowExponent)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (value == 0)
        return "0";
    // to_chars never looks at the process locale (printf would write "3,5" under de_DE).
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out(buf, res.ptr);
    auto e = out.find('e');
    if (e == std::string::npos)
        return out;
    std::string mantissa = out.substr(0, e);
    int exponent = std::atoi(out.c_str() + e + 1);
    // Example: 1.5e-07 becomes mantissa "1.5" and exponent -7, which gives "1.5E-7".
    if (allowExponent)
        return mantissa + "E" + std::to_string(exponent);
    // Expand the exponent into plain digits.
    bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digitsOnly;
    int pointPos = 1;
    for (char c : mantissa) {
        if (c == '.')
            continue;
        digitsOnly += c;
    }
    // Example: 1.5e-07 gives digits "15" and a point position of 1 - 7 = -6, so the result is "0."
    // plus six zeros plus "15", which is "0.00000015". 1.23e+20 gives "123" followed by 18 zeros.
    pointPos += exponent;
    std::string result;
    if (pointPos <= 0) {
        result = "0." + std::string(static_cast<size_t>(-pointPos), '0') + digitsOnly;
    } else if (pointPos >= static_cast<int>(digitsOnly.size())) {
        result = digitsOnly + std::string(static_cast<size_t>(pointPos) - digitsOnly.size(), '0');
    } else {
        result = digitsOnly.substr(0, static_cast<size_t>(pointPos)) + "." + digitsOnly.substr(static_cast<size_t>(pointPos));
    }
    return negative ? "-" + result : result;
}

} // namespace

std::string format(double value) { return general(value, true); }

std::string formatPlain(double value) { return general(value, false); }

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which this program never changes from
    // round-to-nearest-even; make sure anyway.
    if (std::fegetround() != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    // With round-to-nearest-even, 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

double roundTo(double value, int digits)
{
    if (!std::isfinite(value))
        return value;
    if (digits <= 0)
        return roundHalfEven(value);
    // Work on the 15-digit decimal text so that 2.675 rounds as the user sees it.
    auto fifteen = [](double v) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        double back = v;
        std::from_chars(buf, res.ptr, back);
        return back;
    };
    const double scale = std::pow(10.0, digits);
    // Example: 2.675 with digits 2. The product is 267.49999999999997, which reads back as 267.5,
    // rounds half-even to 268, and returns 2.68.
    const double scaled = fifteen(fifteen(value) * scale);
    return roundHalfEven(scaled) / scale;
}

std::string formatFixed(double value, int digits)
{
    if (digits < 0)
        return format(value);
    double r = roundTo(value, digits);
    // -0.0 compares equal to 0, so the assignment turns it into +0.0.
    if (r == 0)
        r = 0; // no "-0.00"
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, digits);
    // If the fixed text does not fit the buffer, the function falls back to the general format.
    if (res.ec != std::errc())
        return format(value);
    return std::string(buf, res.ptr);
}

} // namespace num
