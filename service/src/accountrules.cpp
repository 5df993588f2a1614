/*
 * Checks request parameters for sign-up and account edits, and formats a day in a fixed zone
 * offset. Each parameter check finds the raw value with call.find, calls badParam when it is
 * missing or malformed, and otherwise returns it, the login lower-cased.
 */
#include "accountrules.h"

#include "common/text.h"

#include <algorithm>
#include <ctime>

namespace svc {

std::string loginParam(const Call& call, std::string_view name)
{
    const std::string* v = call.find(name);
    // Only ASCII letters and digits pass, so the byte count here is also the character count.
    const bool ok = v && v->size() >= 6 && v->size() <= 20 && std::all_of(v->begin(), v->end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (!ok)
        badParam(std::string(name));
    return text::asciiLower(*v);
}

std::string passwordParam(const Call& call, std::string_view name)
{
    const std::string* v = call.find(name);
    if (!v)
        badParam(std::string(name));
    // Counted in UTF-8 characters, not bytes: seven three-byte characters (21 bytes) still pass.
    const size_t n = text::utf8Length(*v);
    if (n < 6 || n > 20)
        badParam(std::string(name));
    return *v;
}

bool isEmailAddress(const std::string& s)
{
    if (s.empty() || text::utf8Length(s) > 60)
        return false;
    if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return false;
    const size_t at = s.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= s.size() || s.find('@', at + 1) != std::string::npos)
        return false;
    const size_t dot = s.find('.', at + 1);
    return dot != std::string::npos && dot != at + 1 && s.back() != '.';
}

std::string emailParam(const Call& call, std::string_view name)
{
    const std::string* v = call.find(name);
    if (!v || !isEmailAddress(*v))
        badParam(std::string(name));
    return *v;
}

std::string dateInZone(int64_t now, int64_t offsetMinutes)
{
    // Shifting by the offset and reading the result as UTC gives the zone's day: 480 minutes adds
    // eight hours.
    const std::time_t t = static_cast<std::time_t>(now + offsetMinutes * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace svc
