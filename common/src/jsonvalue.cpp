#include "common/jsonvalue.h"
#include "common/numbers.h"

#include <limits>

namespace jsonv {

std::string text(const Json& value, Booleans booleans)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<long long>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float:
        return num::format(value.get<double>());
    case Json::value_t::boolean:
        if (booleans == Booleans::Digits)
            return value.get<bool>() ? "1" : "0";
        return value.get<bool>() ? "True" : "False";
    case Json::value_t::array:
    case Json::value_t::object:
        return value.dump();
    default:
        return {};
    }
}

std::string memberText(const Json& object, std::string_view key, Booleans booleans)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it == object.end() ? std::string() : text(*it, booleans);
}

std::optional<long long> wholeNumber(const Json& value)
{
    // nlohmann counts an unsigned number as an integer too: ask for it first.
    if (value.is_number_unsigned()) {
        const unsigned long long u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float())
        return num::wholeValue(value.get<double>());
    if (value.is_string())
        return num::parseInt(value.get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace jsonv
