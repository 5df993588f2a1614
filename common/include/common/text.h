#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The Pascal trim rule: characters <= U+0020 go at both ends, nothing else.
// Works on UTF-8 bytes, since no multibyte sequence holds a byte <= 0x20.
std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);

// ASCII-only case folding (login names, method names).
std::string asciiLower(std::string_view s);
bool iequalsAscii(std::string_view a, std::string_view b);

// Splits at `sep`; an empty text gives an empty list.
std::vector<std::string> split(std::string_view s, char sep);

// Joins with `sep`.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// True when `s` is valid UTF-8.
bool isValidUtf8(std::string_view s);

// Number of Unicode code points in valid UTF-8.
size_t utf8Length(std::string_view s);

} // namespace text
