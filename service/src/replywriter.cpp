/*
 * Writes every reply body by hand from ordered_json values, so members keep the order they were
 * inserted in. writeString() escapes text, write() recurses over a value, and the envelope
 * functions wrap data in the ret/msg/data shape. prewritten() stores ready JSON text as a binary
 * value tagged with a private subtype, which write() copies verbatim. Any other binary value, and
 * every null, is written as "".
 */
#include "replywriter.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace svc {

namespace {

// Marks a binary value as JSON text made by this writer.
constexpr std::uint64_t kPrewritten = 0x4a53;

void writeString(std::string& out, std::string_view s)
{
    out += '"';
    bool afterBackslash = false;
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        // A run that needs no escape goes in one piece.
        const char* run = p;
        // The unsigned cast lets UTF-8 bytes of 0x80 and above count as plain, so multibyte text
        // passes through unescaped inside a run.
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        if (p != run) {
            if (afterBackslash && *run == 'u') {
                out += "\\u0075";
                ++run;
            }
            out.append(run, static_cast<size_t>(p - run));
            afterBackslash = false;
            if (p == end)
                break;
        }
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out += "\\\""; afterBackslash = false; break;
        case '\\': out += "\\\\"; afterBackslash = true; break;
        case '\b': out += "\\b"; afterBackslash = false; break;
        case '\f': out += "\\f"; afterBackslash = false; break;
        case '\n': out += "\\n"; afterBackslash = false; break;
        case '\r': out += "\\r"; afterBackslash = false; break;
        case '\t': out += "\\t"; afterBackslash = false; break;
        default: out += ' '; afterBackslash = false;
        }
    }
    out += '"';
}

void write(std::string& out, const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, it.key());
            out += ':';
            write(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first)
                out += ',';
            first = false;
            write(out, e);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        writeString(out, v.get_ref<const std::string&>());
        break;
    case Json::value_t::binary:
        // Only the kPrewritten subtype is trusted as JSON text; a binary value from anywhere else
        // would be written unescaped if copied, so it becomes an empty string.
        if (v.get_binary().has_subtype() && v.get_binary().subtype() == kPrewritten) {
            const auto& text = v.get_binary();
            out.append(reinterpret_cast<const char*>(text.data()), text.size());
        } else {
            out += "\"\"";
        }
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "\"\"";
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        // 24 bytes hold the widest value: 20 digits for the largest uint64, or a sign plus 19
        // digits for int64.
        char digits[24];
        // Unsigned is tested first, so a value above INT64_MAX is not read back as a negative
        // int64.
        const auto r = v.is_number_unsigned()
            ? std::to_chars(digits, digits + sizeof digits, v.get<uint64_t>())
            : std::to_chars(digits, digits + sizeof digits, v.get<int64_t>());
        out.append(digits, r.ptr);
        break;
    }
    default:
        // Other numbers and booleans: nlohmann's own text is already plain ASCII.
        out += v.dump();
    }
}

} // namespace

void appendJsonString(std::string& out, std::string_view s) { writeString(out, s); }

Json prewritten(std::string json)
{
    return Json::binary(std::vector<std::uint8_t>(json.begin(), json.end()), kPrewritten);
}

std::string writeJson(const Json& value)
{
    std::string out;
    write(out, value);
    return out;
}

std::string successEnvelope(const Json& data, const std::string& word)
{
    // Written as it goes rather than built as a second tree: a page of documents is copied once
    // less. Same text as {"ret":200,"msg":W,"data":{"code":200,"msg":W, ...data's members}}.
    std::string out;
    out.reserve(256);
    out += "{\"ret\":200,\"msg\":";
    writeString(out, word);
    out += ",\"data\":{\"code\":200,\"msg\":";
    writeString(out, word);
    // Data that is not an object adds nothing. The keys code and msg are skipped so the envelope's
    // own members are never written twice.
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it)
            if (it.key() != "code" && it.key() != "msg") {
                out += ',';
                writeString(out, it.key());
                out += ':';
                write(out, it.value());
            }
    out += "}}";
    return out;
}

std::string failureEnvelope(int ret, const std::string& message)
{
    // Built as a tree, since it is small; writeJson() then applies the same escaping to the
    // message as everywhere else.
    Json env = Json::object();
    env["ret"] = ret;
    env["msg"] = message;
    env["data"] = Json{{"code", ret}, {"msg", message}};
    return writeJson(env);
}

} // namespace svc
