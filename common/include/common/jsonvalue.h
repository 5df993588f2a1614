#pragma once
// One rule for reading a JSON value as text or as a whole number, for the client's reply handlers
// and the print library alike. Numbers may come as JSON numbers or as texts; a whole number reads
// as its digits ("12", never "12.0" or "1.2e+01").
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace jsonv {

using Json = nlohmann::ordered_json;

// How true and false read: "True"/"False" (the reply handlers and the grids), or "1"/"0" (the
// print library's template fields, which store flags as numbers).
enum class Booleans { Words, Digits };

// The text of a value:
// - a string as it is (so an amount sent as "12.50" keeps its decimals);
// - an integer as its decimal digits;
// - any other number in the system's general form (num::format: a whole number as its digits,
//   at most 15 significant digits, no trailing zeros);
// - true and false as `booleans` says;
// - null as "";
// - an array or an object as its compact JSON text.
std::string text(const Json& value, Booleans booleans = Booleans::Words);

// text() of member `key` of `object`; "" when `object` is no object, lacks the key or holds null.
std::string memberText(const Json& object, std::string_view key, Booleans booleans = Booleans::Words);

// A whole number from a JSON number or from decimal text that fits in 64 bits; nothing for
// fractions, other texts and all other values.
std::optional<long long> wholeNumber(const Json& value);

// Parses `text` into `out`; false when it is not one valid JSON value. A key that an object
// already holds is skipped together with its value: the first of two equal keys wins, the rule
// print templates are read by.
bool parseFirstKeyWins(std::string_view text, Json& out);

} // namespace jsonv
