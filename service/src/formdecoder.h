#pragma once
// Reads the body of a signed request: name=value pairs joined by '&', percent-encoded.
#include "failures.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svc {

struct FormField {
    std::string name;
    std::string value;
};

struct FormLimits {
    size_t maxFields = 64;
    // Largest decoded value, by parameter name (names compared ignoring ASCII case).
    size_t (*valueLimit)(std::string_view name) = nullptr;
};

// The value of one hexadecimal digit (either case), or -1.
int hexValue(char c);

// Per-value limits of the API: large JSON payloads get room, everything else 4 KiB.
size_t defaultValueLimit(std::string_view name);

struct FormResult {
    std::vector<FormField> fields;     // in body order
    std::optional<Failure> failure;    // set when the body is refused
    std::string detail;                // the parameter name the refusal is about

    bool ok() const { return !failure; }
};

// Decodes by the ordinary form rules ('+' is a space, hex in either case) and refuses malformed
// escapes, text that is not UTF-8 or holds NUL, names other than ASCII letters and digits, a name
// given twice
// (ignoring ASCII case, since the signature sorts names that way) and too many fields.
FormResult decodeForm(std::string_view body, const FormLimits& limits = {});

} // namespace svc
