/*
 * Checks module layouts and request parameters before they are stored. Numbered keys such as
 * f1..f28 and txt1..txt21 are parsed by one helper. checkedLayout first refuses unknown top-level
 * keys, then requires every head field and, for "two" modules, every column. Each entry is rebuilt
 * with only its allowed members, then type- and range-checked. Every layout rejection ends in
 * badLayout, so the caller sees BAD-PARAM "mjson" whichever member was wrong. Separate helpers
 * check ISO dates, bound JSON nesting before parsing, render a stored module as a template object,
 * and filter login lists against the account's members.
 */
#include "module_rules.h"

#include "service.h"

#include "common/text.h"

#include <algorithm>
#include <set>

namespace svc {

namespace {

// Counted by text::utf8Length in textMember, not in bytes, so a caption of multibyte text may be
// longer than 100 bytes.
constexpr size_t kCaptionMax = 100;
// Limit for the sum2 member of a column, checked only for length.
constexpr size_t kOperatorMax = 10;
// left and top must lie in -100000..100000; width and height in 0..100000.
constexpr int64_t kCoordinateLimit = 100000;

bool allDigits(std::string_view s)
{
    // An empty view is refused, so an empty tail after a prefix is never read as a number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<prefix>N" with 1 <= N <= count and no leading zero.
std::optional<int> numberedKey(std::string_view key, std::string_view prefix, int count)
{
    // substr clamps to the key's length, so a key shorter than the prefix simply compares unequal.
    if (key.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    // The short-circuit makes sure digits.front() is read only after allDigits has ruled out an
    // empty tail. Two digits at most keep stoi far from overflow. The leading-zero test refuses
    // both "f0" and "f01". Example with count 21: "f7" gives 6, while "f22" passes this line but
    // fails the range check below.
    if (!allDigits(digits) || digits.size() > 2 || digits.front() == '0')
        return std::nullopt;
    const int n = std::stoi(std::string(digits));
    if (n < 1 || n > count)
        return std::nullopt;
    // Zero-based: "f1" maps to 0 and "f21" to 20.
    return n - 1;
}

// [[noreturn]] lets each check below call this as its only failure branch, with no return after
// it.
[[noreturn]] void badLayout() { badParam("mjson"); }

// A required member: a missing key rejects the layout instead of yielding a null value.
const Json& member(const Json& entry, const char* key)
{
    auto it = entry.find(key);
    if (it == entry.end())
        badLayout();
    return *it;
}

// The value is returned as a copy for callers that go on to inspect it, such as the more list and
// the sum operands.
std::string textMember(const Json& entry, const char* key, size_t maxChars)
{
    const Json& v = member(entry, key);
    if (!v.is_string() || text::utf8Length(v.get_ref<const std::string&>()) > maxChars)
        badLayout();
    return v.get<std::string>();
}

// Only a JSON boolean passes; 0, 1 or "true" are refused.
bool flagMember(const Json& entry, const char* key)
{
    const Json& v = member(entry, key);
    if (!v.is_boolean())
        badLayout();
    return v.get<bool>();
}

// is_number_integer holds for signed and unsigned integers alike, so a float such as 1.0 is
// refused even when whole.
int64_t numberMember(const Json& entry, const char* key, int64_t lo, int64_t hi)
{
    const Json& v = member(entry, key);
    if (!v.is_number_integer())
        badLayout();
    // A whole number above 2^63 is held unsigned; read as signed it would wrap into range.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // With hi < 0 every unsigned value is out of range, and the unsigned comparison below
        // could not be used. Otherwise u is at most hi, so the signed cast is exact. Example:
        // 100001 against hi 100000 fails.
        if (hi < 0 || u > static_cast<uint64_t>(hi) || static_cast<int64_t>(u) < lo)
            badLayout();
        return static_cast<int64_t>(u);
    }
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi)
        badLayout();
    return n;
}

// `more`: keys of the same kind joined by "^", the entry's own key first, none twice.
void checkMore(const std::string& more, const std::string& own, const std::function<bool(const std::string&)>& isKey)
{
    // An empty list is allowed and need not start with the entry's own key.
    if (more.empty())
        return;
    // Example with own "f3": "f3^f5" passes; "f5^f3" fails on the first part; "f3^f3" fails as a
    // duplicate; "f3^x1" fails isKey.
    const auto parts = text::split(more, '^');
    if (parts.front() != own)
        badLayout();
    std::set<std::string> seen;
    for (const auto& p : parts)
        if (!isKey(p) || !seen.insert(p).second)
            badLayout();
}

// Copies the listed members that `entry` has, in this order; any other member is refused.
Json rebuild(const Json& entry, std::initializer_list<const char*> order)
{
    // A non-object entry is refused here, before items() or find() are used on it.
    if (!entry.is_object())
        badLayout();
    // Unknown members are refused before anything is copied, so a layout cannot carry extra data
    // into storage.
    for (const auto& [k, v] : entry.items())
        if (std::none_of(order.begin(), order.end(), [&](const char* o) { return k == o; }))
            badLayout();
    // Members are inserted in the sequence of `order`, and optional ones that are absent stay
    // absent.
    Json out = Json::object();
    for (const char* k : order)
        if (auto it = entry.find(k); it != entry.end())
            out[k] = *it;
    return out;
}

// In a head field, caption, visible, the four geometry numbers and taborder (0..1000) are
// required. name, ishao, ismore and more are optional. The validators are called only for their
// throws, and their results are dropped. more must list head field keys of the same module type,
// starting with `key`.
Json checkedField(const Json& entry, const std::string& key, std::string_view mtype)
{
    Json e = rebuild(entry, {"name", "caption", "visible", "left", "top", "width", "height", "taborder", "ishao",
                             "ismore", "more"});
    if (e.contains("name"))
        textMember(e, "name", 10);
    textMember(e, "caption", kCaptionMax);
    flagMember(e, "visible");
    numberMember(e, "left", -kCoordinateLimit, kCoordinateLimit);
    numberMember(e, "top", -kCoordinateLimit, kCoordinateLimit);
    numberMember(e, "width", 0, kCoordinateLimit);
    numberMember(e, "height", 0, kCoordinateLimit);
    numberMember(e, "taborder", 0, 1000);
    if (e.contains("ishao"))
        flagMember(e, "ishao");
    if (e.contains("ismore"))
        flagMember(e, "ismore");
    if (e.contains("more"))
        checkMore(textMember(e, "more", 300), key,
                  [&](const std::string& k) { return headFieldIndex(k, mtype).has_value(); });
    return e;
}

// In a column only visible and gorder (0..20) are required; every other allowed member is
// optional.
Json checkedColumn(const Json& entry, const std::string& key)
{
    Json e = rebuild(entry, {"name", "caption", "visible", "width", "gorder", "ismore", "more", "issum", "sum1",
                             "sum2", "sum3", "isheji", "heji"});
    auto isColumn = [](const std::string& k) { return lineColumnIndex(k).has_value(); };
    if (e.contains("name"))
        textMember(e, "name", 10);
    if (e.contains("caption"))
        textMember(e, "caption", kCaptionMax);
    flagMember(e, "visible");
    if (e.contains("width"))
        numberMember(e, "width", 0, kCoordinateLimit);
    numberMember(e, "gorder", 0, 20);
    for (const char* flag : {"ismore", "issum", "isheji"})
        if (e.contains(flag))
            flagMember(e, flag);
    if (e.contains("more"))
        checkMore(textMember(e, "more", 300), key, isColumn);
    for (const char* operand : {"sum1", "sum3"})
        if (e.contains(operand)) {
            const std::string k = textMember(e, operand, 10);
            // An empty operand passes, so a partly filled formula is accepted; a non-empty one
            // must be an existing txt key.
            if (!k.empty() && !isColumn(k))
                badLayout();
        }
    if (e.contains("sum2"))
        textMember(e, "sum2", kOperatorMax);
    if (e.contains("heji")) {
        // "0" (or nothing) means no head field; totals go to f2..f20, never the date or a memo.
        const std::string h = textMember(e, "heji", 10);
        // Asked as type "two", since only two-part modules have columns. Index 1..19 is f2..f20:
        // "f1" gives 0 and "f21" gives 20, and both are refused.
        const auto i = headFieldIndex(h, "two");
        if (!h.empty() && h != "0" && !(i && *i >= 1 && *i <= 19))
            badLayout();
    }
    return e;
}

} // namespace

// Any type other than "one" gets 21, unknown types included.
int headFieldCount(std::string_view mtype) { return mtype == "one" ? 28 : 21; }

std::optional<int> headFieldIndex(std::string_view key, std::string_view mtype)
{
    return numberedKey(key, "f", headFieldCount(mtype));
}

std::optional<int> lineColumnIndex(std::string_view key) { return numberedKey(key, "txt", 21); }

// The shape is checked first, so the stoi calls only ever see digit strings. Leap years follow the
// Gregorian rule: 2000-02-29 passes, 1900-02-29 fails. Year 0000 is refused by y < 1.
bool isIsoDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !allDigits(s.substr(0, 4)) || !allDigits(s.substr(5, 2))
        || !allDigits(s.substr(8, 2)))
        return false;
    const int y = std::stoi(std::string(s.substr(0, 4)));
    const int m = std::stoi(std::string(s.substr(5, 2)));
    const int d = std::stoi(std::string(s.substr(8, 2)));
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A backslash inside a string skips the next character, so an escaped quote does not end the
// string. The scan only bounds depth. Whether the text is valid JSON is left to Json::parse.
Json parseJsonParam(const std::string& textValue, const std::string& name, int maxDepth)
{
    // Depth is counted before parsing, so that a deeply nested text costs nothing to refuse.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < textValue.size(); ++i) {
        const char c = textValue[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                badParam(name);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    // With exceptions off, the third argument false, bad text yields a discarded value, which
    // becomes BAD-PARAM `name`.
    Json j = Json::parse(textValue, nullptr, false);
    if (j.is_discarded())
        badParam(name);
    return j;
}

Json checkedLayout(const Json& mjson, std::string_view mtype)
{
    // Keys are checked before any entry. For example, "f29" in a "one" module, or any txt key in a
    // "one" module, fails whatever the rest holds.
    if (!mjson.is_object())
        badLayout();
    const int fields = headFieldCount(mtype);
    const bool two = mtype == "two";
    for (const auto& [k, v] : mjson.items())
        if (!headFieldIndex(k, mtype) && !(two && lineColumnIndex(k)))
            badLayout();
    Json out = Json::object();
    // member() rejects a missing head field, so every f1..fN must be present.
    for (int i = 1; i <= fields; ++i) {
        const std::string key = "f" + std::to_string(i);
        out[key] = checkedField(member(mjson, key.c_str()), key, mtype);
    }
    if (two) {
        // The 21 gorder values must be distinct and lie in 0..20, so together they use each of
        // 0..20 exactly once, with txt1 at 0.
        std::set<int64_t> positions;
        for (int i = 1; i <= 21; ++i) {
            const std::string key = "txt" + std::to_string(i);
            Json c = checkedColumn(member(mjson, key.c_str()), key);
            // Reading gorder cannot fail here: checkedColumn required it to be an integer.
            const int64_t g = c["gorder"].get<int64_t>();
            if (!positions.insert(g).second || (i == 1 && g != 0))
                badLayout();
            out[key] = std::move(c);
        }
    }
    return out;
}

// Two-part modules keep two empty lists in an object; one-part modules keep a plain empty array.
std::string emptySelect(std::string_view mtype) { return mtype == "two" ? R"({"farr":[],"sarr":[]})" : "[]"; }

Json moduleTemplate(const ModuleRecord& m)
{
    // A stored mjson that no longer parses becomes an empty object instead of failing the reply.
    Json layout = Json::parse(m.mjson, nullptr, false);
    if (layout.is_discarded())
        layout = Json::object();
    Json t = Json::object();
    t["mjson"] = std::move(layout);
    t["mprint"] = m.mprint;
    t["mwidth"] = m.mwidth;
    t["mheight"] = m.mheight;
    t["gmheight"] = m.gmheight;
    t["mbtn"] = m.mbtn;
    t["musers"] = m.musers;
    t["mclass"] = m.mclass;
    t["madmin"] = m.madmin;
    t["mtitle"] = m.mtitle;
    t["mtype"] = m.mtype;
    return t;
}

std::vector<std::string> accountMembers(const Call& call) { return call.db().accountLogins(call.me().user.accountId); }

std::string memberParam(const Call& call, std::string_view name, const std::vector<std::string>& members)
{
    // Trimmed and lower-cased before the lookup, so " Alice " matches a stored "alice"; an empty
    // value is returned without a lookup.
    const std::string v = text::asciiLower(text::trim(call.optionalText(name, 40)));
    if (!v.empty() && std::find(members.begin(), members.end(), v) == members.end())
        badParam(std::string(name));
    return v;
}

std::string membersParam(const Call& call, std::string_view name, const std::vector<std::string>& members)
{
    std::string out;
    std::set<std::string> seen;
    // Empty parts are skipped, such as the one after a trailing comma. A repeated login is written
    // once, in first-seen order. Example: " B,a,b," gives "b,a,". Any unknown login rejects the
    // whole parameter.
    for (const auto& part : text::split(call.optionalText(name, 2000), ',')) {
        const std::string login = text::asciiLower(text::trim(part));
        if (login.empty())
            continue;
        if (std::find(members.begin(), members.end(), login) == members.end())
            badParam(std::string(name));
        if (seen.insert(login).second)
            out += login + ",";
    }
    return out;
}

} // namespace svc
