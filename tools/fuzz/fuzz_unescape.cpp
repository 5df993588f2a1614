// The client's first look at a reply body: the envelope test and the \uXXXX decoding, then
// JSON parsing as the handlers do it. Nothing may crash, and a decoded body must still be text.
#include "core/envelope.h"

#include <QString>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!IsEnvelope(body))
        return 0;
    try {
        const QString decoded = UnescapeUnicode(body);
        if (!IsEnvelope(decoded) && decoded.size() > 0 && decoded.front() == QLatin1Char('{') && !decoded.endsWith(QLatin1Char('}')))
            __builtin_trap(); // decoding never touches the first or last character of an envelope
        const QByteArray utf8 = decoded.toUtf8();
        (void)nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    } catch (const UnescapeError&) {
    }
    return 0;
}
