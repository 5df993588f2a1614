#include "replywriter.h"

namespace svc {

namespace {

void writeString(std::string& out, const std::string& s)
{
    out += '"';
    bool afterBackslash = false;
    for (unsigned char c : s) {
        if (afterBackslash && c == 'u') {
            out += "\\u0075";
            afterBackslash = false;
            continue;
        }
        afterBackslash = false;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; afterBackslash = true; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += c < 0x20 ? ' ' : static_cast<char>(c);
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
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "\"\"";
        break;
    default:
        // Numbers and booleans: nlohmann's own text is already plain ASCII.
        out += v.dump();
    }
}

} // namespace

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
    Json env = Json::object();
    env["ret"] = ret;
    env["msg"] = message;
    env["data"] = Json{{"code", ret}, {"msg", message}};
    return writeJson(env);
}

} // namespace svc
