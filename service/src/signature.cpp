#include "signature.h"

#include "common/digest.h"
#include "common/text.h"

#include <algorithm>

namespace svc {

std::string expectedSign(const std::vector<FormField>& fields)
{
    std::vector<std::pair<std::string, const std::string*>> keyed;
    keyed.reserve(fields.size());
    for (const auto& f : fields)
        if (!text::iequalsAscii(f.name, "sign"))
            keyed.emplace_back(text::asciiLower(f.name), &f.value);
    // Byte order of the folded names puts a name before every longer name it begins, as the
    // client's locale-aware sort does for letters and digits.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string joined;
    for (const auto& k : keyed)
        joined += *k.second;
    return digest::md5Hex(joined);
}

bool signIsValid(const std::vector<FormField>& fields)
{
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [](const FormField& f) { return text::iequalsAscii(f.name, "sign"); });
    if (it == fields.end())
        return false;
    return text::asciiLower(it->value) == expectedSign(fields);
}

} // namespace svc
