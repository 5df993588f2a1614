// Any byte string as a request body: the decoder must not crash, and what it accepts must hold
// its promises and survive being encoded and decoded again unchanged.
#include "formdecoder.h"
#include "signature.h"

#include "common/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Percent-encodes every byte except ASCII letters and digits, with upper-case hex digits. The
// rebuilt body therefore holds no '&', '=', '+' or '%' that the decoder could read as structure;
// e.g. a space becomes "%20" and byte 0xE6 becomes "%E6".
std::string encode(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Aborting turns a broken promise into a crash that the fuzzer records with its input.
void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const svc::FormResult r = svc::decodeForm(body);
    if (!r.ok()) {
        // A rejected body must carry no partial fields.
        require(r.fields.empty());
        return 0;
    }
    require(r.fields.size() <= 64);
    std::string again;
    for (size_t i = 0; i < r.fields.size(); ++i) {
        const auto& f = r.fields[i];
        require(!f.name.empty() && text::isValidUtf8(f.value));
        require(f.value.size() <= svc::defaultValueLimit(f.name));
        // Each name is compared with every earlier one, so no two accepted names may be equal when
        // ASCII case is ignored.
        for (size_t j = 0; j < i; ++j)
            require(!text::iequalsAscii(r.fields[j].name, f.name));
        again += (i ? "&" : "") + encode(f.name) + "=" + encode(f.value);
    }
    const svc::FormResult back = svc::decodeForm(again);
    // Decoding the re-encoded fields must give the same count, and the next loop requires the same
    // names and values in the same order.
    require(back.ok() && back.fields.size() == r.fields.size());
    for (size_t i = 0; i < r.fields.size(); ++i)
        require(back.fields[i].name == r.fields[i].name && back.fields[i].value == r.fields[i].value);
    require(svc::expectedSign(r.fields).size() == 32);
    return 0;
}
