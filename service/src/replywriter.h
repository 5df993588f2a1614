#pragma once
// The one writer of every reply body. The client accepts a body only when it starts with
// {"ret" and ends with }, and replaces every \uXXXX of the whole body before it parses the
// JSON, so the writer never lets a "\u" reach the client except as an escape it means.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace svc {

using Json = nlohmann::ordered_json;

// Compact JSON: raw UTF-8, one-letter escapes for \b \f \n \r \t, other control characters as
// a space, a 'u' after an escaped backslash as \u0075, null written as "".
std::string writeJson(const Json& value);

// Appends `s` as writeJson() writes a text, quotes included.
void appendJsonString(std::string& out, std::string_view s);

// A value the writer puts into a reply as it stands: JSON text written ahead with
// appendJsonString() for every text in it, so that a long list need not be built as a tree of
// values first. Never made from text a request brought.
Json prewritten(std::string json);

// {"ret":200,"msg":<word>,"data":{"code":200,"msg":<word>, ...data's own members}}
std::string successEnvelope(const Json& data, const std::string& word = "ok");

// {"ret":N,"msg":M,"data":{"code":N,"msg":M}}
std::string failureEnvelope(int ret, const std::string& message);

} // namespace svc
