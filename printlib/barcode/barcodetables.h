#pragma once
// Published bar/space tables of the symbologies, private to the barcode unit.
#include <string_view>

namespace corlith::bartables {

// 2 of 5: narrow/wide of the five elements (weights 1, 2, 4, 7, parity), '1' = wide.
extern const char* const twoOfFive[10];

// Code 39: the 43 data characters in value order, then '*'; patterns of nine elements
// (bar first), '1' = wide.
inline constexpr std::string_view code39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
extern const char* const code39[44];

// Full ASCII sequences of Code 39 for the codes 0..127.
extern const char* const code39FullAscii[128];

// Code 93: 47 values, the shift symbols written as the placeholders "[", "]", "{", "}";
// patterns as module counts (bar first).
inline constexpr std::string_view code93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
extern const char* const code93[47];
inline constexpr std::string_view code93Start = "111141";
inline constexpr std::string_view code93Stop = "1111411";

// Code 128 values 0..105 as module counts (bar first); 103..105 are the starts.
extern const char* const code128[106];
inline constexpr std::string_view code128Stop = "2331112";

// Codabar: characters and their seven elements (bar first), '1' = wide.
inline constexpr std::string_view codabarChars = "0123456789-$:/.+ABCD";
extern const char* const codabar[20];

// POSTNET: five bars per digit, '1' = full bar.
extern const char* const postnet[10];

// EAN/UPC set L (odd parity) as seven modules, '1' = bar. R is its complement, G R reversed.
extern const char* const eanL[10];
// Parity of digits 2..7 of EAN-13 by the first digit, 'G' = even.
extern const char* const ean13Parity[10];
// UPC-E parity of the six digits for number system 0 by the check digit, 'G' = even.
extern const char* const upceParity[10];
// EAN-5 parity of the five digits by the check digit.
extern const char* const ean5Parity[10];

} // namespace corlith::bartables
