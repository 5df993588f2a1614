#pragma once
// The test side of the wire: builds signed requests the way the client does (its own code, not
// the service's), posts them, and reads replies the way the client does (\uXXXX replaced over
// the whole body, then JSON).
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apitest {

using Json = nlohmann::ordered_json;
using Params = std::vector<std::pair<std::string, std::string>>;

// MD5 of the values in ASCII-lower-cased name order.
std::string signOf(const Params& params);
// name=value pairs joined by '&', each byte outside [A-Za-z0-9-._~] as %XX with upper-case hex.
QByteArray formBody(const Params& params);
// `params` + t (unless given) + sign, encoded.
QByteArray signedBody(Params params);
// The client's `t`: local time counted as UTC, minus 8 hours.
std::string clientTimestamp();

// The client's \uXXXX replacement; nullopt where the client would fail the request.
std::optional<std::string> unescapeUnicode(const std::string& body);

struct Reply {
    int httpStatus = 0;
    QByteArray contentType;
    QByteArray raw;
    Json json;          // null when the body did not parse
    bool isEnvelope() const;  // starts {"ret", ends }, parses, data is an object

    int ret() const;
    std::string msg() const;
    const Json& data() const;
    int code() const;
};

// Any verb, any body.
Reply send(const QString& url, const QByteArray& verb, const QByteArray& body = {});
// A signed API call.
Reply call(const QString& apiUrl, const Params& params);
// A POST of `body` on a connection of its own from local address `from` (127.0.0.x), so that
// the service sees another client address.
Reply postFrom(const QString& from, const QString& url, const QByteArray& body);
Reply callFrom(const QString& from, const QString& apiUrl, const Params& params);
// The same call to each of `apiUrls` from `from`, all at once, each from a thread and on a
// connection of its own; the replies in the order of `apiUrls`.
std::vector<Reply> callsAtOnce(const QString& from, const std::vector<QString>& apiUrls, const Params& params);

// Sign-up then sign-in; the token, or "" when either failed.
std::string signUpAndIn(const QString& apiUrl, const std::string& login, const std::string& password,
                        const std::string& email = "boss@example.com");
Reply signIn(const QString& apiUrl, const std::string& login, const std::string& password);
std::string md5Hex(const std::string& s);

} // namespace apitest
