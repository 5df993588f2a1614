#pragma once
// The one number module of the system. Every text <-> number conversion goes through here,
// so that the client, the print library and the service agree to the digit.
#include <optional>
#include <string>
#include <string_view>

namespace num {

// Reads a decimal number: blanks (<= U+0020) trimmed at both ends, '.' the only separator,
// optional sign and exponent, no group separators. inf, nan and hex are refused.
std::optional<double> parse(std::string_view text);

// parse(), or `fallback` when the text is not a number.
double parseOr(std::string_view text, double fallback);

// Reads a whole decimal number (optional sign, digits only, trimmed) that fits in 64 bits.
std::optional<long long> parseInt(std::string_view text);

// `value` when it is a whole number that fits in 64 bits; nothing for fractions, infinities,
// NaN and magnitudes beyond (where a plain cast would be undefined).
std::optional<long long> wholeValue(double value);

// "General" form: at most 15 significant digits, no trailing zeros, "-0" as "0";
// very large or small magnitudes use an exponent written like 1E20 or 1.5E-7.
std::string format(double value);

// Same digits as format() but never an exponent (service totals).
std::string formatPlain(double value);

// Rounds halves to even (the rule every "round" of the system follows).
double roundHalfEven(double value);

// Rounds to `digits` decimals, halves to even on the decimal value as written in 15 digits.
double roundTo(double value, int digits);

// Fixed number of decimals after roundTo (used for per-column precision).
std::string formatFixed(double value, int digits);

} // namespace num
