/*
 * Decodes a URL-encoded form body into name/value pairs, in the order sent, refusing the whole
 * body at the first bad pair: too many fields, a name that is not ASCII letters and digits after
 * decoding, a broken escape, a value that is not UTF-8 or holds a NUL, an over-long value, or a
 * name repeated ignoring ASCII case. A refusal empties the collected fields and sets failure and
 * detail.
 */
#include "formdecoder.h"

#include "common/text.h"

#include <algorithm>

namespace svc {

// Returns -1 for any character that is not a hex digit, which percentDecode treats as a broken
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// "+" becomes a space and "%XY" one byte; "a%2Bb+c" decodes to "a+b c". A "%" without two
// following hex digits fails, e.g. "%4" at the end.
std::optional<std::string> percentDecode(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Applied after decoding, so "%61" passes as "a".
bool isPlainName(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// A refused name is echoed in the message, so it must stay short and printable.
std::string echoName(std::string_view raw)
{
    // Uses the raw name because decoding may have failed; at most 40 bytes, non-printable bytes
    // shown as "?".
    std::string s;
    for (char c : raw.substr(0, 40))
        s += (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) ? c : '?';
    return s;
}

} // namespace

// The name is compared in ASCII lowercase, so "JDATA" also gets 4 MiB; unnamed parameters get 4
// KiB.
size_t defaultValueLimit(std::string_view name)
{
    constexpr size_t KiB = 1024, MiB = 1024 * 1024;
    const std::string n = text::asciiLower(name);
    if (n == "mprint" || n == "jdata")
        return 4 * MiB;
    if (n == "jdatas")
        return 2 * MiB;
    if (n == "mjson" || n == "mselect")
        return 256 * KiB;
    if (n == "jdataf")
        return 64 * KiB;
    if (n == "xgroup")
        return 16 * KiB;
    if (n == "mother")
        return 8 * KiB;
    return 4 * KiB;
}

FormResult decodeForm(std::string_view body, const FormLimits& limits)
{
    FormResult r;
    auto refuse = [&r](Failure f, std::string detail) {
        r.fields.clear();
        r.failure = f;
        r.detail = std::move(detail);
        return r;
    };
    auto limitOf = limits.valueLimit ? limits.valueLimit : &defaultValueLimit;
    std::vector<std::string> seen;
    size_t pos = 0;
    // "<=" lets the last pair after the final "&" be read; empty pairs as in "a=1&&b=2" are
    // skipped, and a trailing "&" ends the loop.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos)
            amp = body.size();
        const std::string_view pair = body.substr(pos, amp - pos);
        pos = amp + 1;
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        const std::string_view rawName = pair.substr(0, eq);
        // A pair without "=" gets an empty value.
        const std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        // Checked before adding, so pair maxFields+1 refuses with "(>N)" as detail.
        if (r.fields.size() >= limits.maxFields)
            return refuse(Failure::BadParam, "(>" + std::to_string(limits.maxFields) + ")");
        auto name = percentDecode(rawName);
        if (!name || !isPlainName(*name))
            return refuse(Failure::BadParam, echoName(rawName));
        auto value = percentDecode(rawValue);
        // A NUL would be kept by one store and cut short by another (and by every C string on
        // the way), so the text stored would not be the text sent.
        if (!value || !text::isValidUtf8(*value) || value->find('\0') != std::string::npos)
            return refuse(Failure::BadParam, *name);
        // The limit is in decoded bytes; TooLarge names the field.
        if (value->size() > limitOf(*name))
            return refuse(Failure::TooLarge, *name);
        // "page" after "PAGE" refuses; stored names keep the case they were sent in.
        std::string folded = text::asciiLower(*name);
        if (std::find(seen.begin(), seen.end(), folded) != seen.end())
            return refuse(Failure::BadParam, *name);
        seen.push_back(std::move(folded));
        r.fields.push_back({std::move(*name), std::move(*value)});
    }
    return r;
}

} // namespace svc
