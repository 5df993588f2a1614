#pragma once
// Reading a reply body before it is parsed: is it an envelope, and its \uXXXX escapes decoded.
#include <QString>
#include <stdexcept>

struct UnescapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Replaces every \uXXXX by that UTF-16 code unit; throws UnescapeError on a short or bad number.
QString UnescapeUnicode(const QString& text);
// {"ret" (ignoring case) at the start and } as the very last character.
bool IsEnvelope(const QString& body);
