#include "jsonread.h"

#include "units.h"
#include "common/jsonvalue.h"
#include "common/numbers.h"
#include "common/text.h"

#include <climits>
#include <cmath>
#include <algorithm>
#include <vector>

namespace corlith {
namespace {

using Members = std::vector<std::pair<const std::string, Json>>;

const Members& membersOf(const Json& object)
{
    return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
}

[[noreturn]] void fail(const char* key)
{
    throw JsonValueError(std::string("unreadable value of ") + key);
}

// A number from a text, or nothing.
std::optional<double> textNumber(const std::string& s)
{
    if (text::trimView(s).empty())
        return 0.0;
    return num::parse(s);
}

long long saturate(double v, long long lo, long long hi)
{
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(v);
}

// The integer value of a member within [lo, hi]; reals are truncated toward zero.
long long readInteger(const Json& object, const char* key, long long lo, long long hi)
{
    const Json* v = Member(object, key);
    if (!v || v->is_null())
        return 0;
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    // nlohmann counts an unsigned number as an integer too: ask for it first.
    if (v->is_number_unsigned())
        return static_cast<long long>(std::min<unsigned long long>(v->get<unsigned long long>(),
                                                                    static_cast<unsigned long long>(hi)));
    if (v->is_number_integer())
        return std::clamp<long long>(v->get<long long>(), lo, hi);
    if (v->is_number_float())
        return saturate(v->get<double>(), lo, hi);
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        if (const auto whole = num::parseInt(s))
            return std::clamp<long long>(*whole, lo, hi);
        if (const auto real = textNumber(s))
            return saturate(*real, lo, hi);
    }
    fail(key);
}

} // namespace

bool ParseFirstKeyWins(std::string_view text, Json& out) { return jsonv::parseFirstKeyWins(text, out); }

const Json* Member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    // Readers ask for the members of one object mostly in the order they were written, so the
    // search starts after the member found last in the same object and goes round once.
    static thread_local const Json* lastObject = nullptr;
    static thread_local size_t next = 0;
    const Members& members = membersOf(object);
    const size_t n = members.size();
    const size_t start = &object == lastObject && next < n ? next : 0;
    const std::string_view k(key);
    for (size_t step = 0; step < n; ++step) {
        const size_t i = start + step < n ? start + step : start + step - n;
        if (members[i].first == k) {
            lastObject = &object;
            next = i + 1;
            return &members[i].second;
        }
    }
    return nullptr;
}

double ReadReal(const Json& object, const char* key)
{
    const Json* v = Member(object, key);
    if (!v || v->is_null())
        return 0;
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    if (v->is_number())
        return v->get<double>();
    if (v->is_string())
        if (const auto real = textNumber(v->get_ref<const std::string&>()))
            return *real;
    fail(key);
}

int ReadInt(const Json& object, const char* key)
{
    return static_cast<int>(readInteger(object, key, INT_MIN, INT_MAX));
}

int32_t ReadColorValue(const Json& object, const char* key)
{
    return static_cast<int32_t>(static_cast<uint32_t>(readInteger(object, key, INT_MIN, UINT_MAX)));
}

QString ReadText(const Json& object, const char* key)
{
    const Json* v = Member(object, key);
    if (!v || v->is_null())
        return {};
    // A template field holds no list or object; flags there are numbers, so true and false read
    // as the digits that the field would hold.
    if (v->is_structured())
        fail(key);
    return QString::fromStdString(jsonv::text(*v, jsonv::Booleans::Digits));
}

bool ReadFlag(const Json& object, const char* key)
{
    return ReadInt(object, key) == 1;
}

} // namespace corlith
