#pragma once
// Reading JSON that comes from elsewhere: the first of two equal keys wins (the rule templates were
// always read by), and values are converted leniently between numbers and texts.
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace corlith {

using Json = nlohmann::ordered_json;

// Parses `text` into `out`; false when it is not one valid JSON value. A key that an object already
// holds is skipped together with its value.
bool ParseFirstKeyWins(std::string_view text, Json& out);

// A value that cannot be read as the kind asked for.
class JsonValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The readers look `key` up in `object`. A missing key (or null) reads as 0 or empty text; true and
// false read as 1 and 0; a text holding a number reads as that number. Anything else throws.
double ReadReal(const Json& object, const char* key);
// A real is truncated toward zero; numbers beyond int saturate.
int ReadInt(const Json& object, const char* key);
// Like ReadInt over the whole 32-bit pattern, so that colours written unsigned read back too.
int32_t ReadColorValue(const Json& object, const char* key);
// The text by jsonv::text, true and false as "1" and "0"; a list or an object throws.
QString ReadText(const Json& object, const char* key);
// True only for exactly 1.
bool ReadFlag(const Json& object, const char* key);

// The member, or null when the object does not have it.
const Json* Member(const Json& object, const char* key);

} // namespace corlith
