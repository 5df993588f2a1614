#include "apiclient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <latch>
#include <thread>

namespace apitest {

// Lower-case hex of the MD5 digest of the string's bytes; signIn sends a password's digest this
// way, while sign-up sends the password plain.
std::string md5Hex(const std::string& s)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}

std::string signOf(const Params& params)
{
    // Sorting a copy leaves the caller's order for formBody, which encodes pairs as given.
    Params sorted = params;
    auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // Names are compared ASCII-lower-cased, and stable_sort keeps equal names in input order; only
    // the values are joined, with no separator, so names never enter the hash. Example: {s=x, T=1,
    // a=z} sorts to a, s, T and hashes "zx1".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    std::string joined;
    for (const auto& [k, v] : sorted)
        joined += v;
    return md5Hex(joined);
}

QByteArray formBody(const Params& params)
{
    QByteArray out;
    auto enc = [](const std::string& s) {
        // Unreserved bytes pass unchanged; every other byte, including each byte of a multi-byte
        // UTF-8 character, becomes % and two upper-case hex digits, high nibble first, so a space
        // gives %20.
        static const char hex[] = "0123456789ABCDEF";
        QByteArray r;
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                || c == '_' || c == '~') {
                r += static_cast<char>(c);
            } else {
                r += '%';
                r += hex[c >> 4];
                r += hex[c & 15];
            }
        }
        return r;
    };
    // Pairs stay in the given order and are joined by '&'; names are encoded the same way as
    // values.
    for (const auto& [k, v] : params) {
        if (!out.isEmpty())
            out += '&';
        out += enc(k) + '=' + enc(v);
    }
    return out;
}

std::string clientTimestamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Shifts local wall-clock seconds by the zone offset, then back by 8 hours. On a machine at
    // UTC+8 the offset is 28800 and the result is the true epoch seconds; at UTC the result is
    // 28800 seconds behind.
    return std::to_string(now.toSecsSinceEpoch() + now.offsetFromUtc() - 28800);
}

QByteArray signedBody(Params params)
{
    // Only an exact lower-case "t" counts as given. The timestamp is added before signing, so it
    // is covered by the signature, while sign itself is appended afterwards and never hashed.
    if (std::none_of(params.begin(), params.end(), [](const auto& p) { return p.first == "t"; }))
        params.emplace_back("t", clientTimestamp());
    const std::string sign = signOf(params);
    params.emplace_back("sign", sign);
    return formBody(params);
}

std::optional<std::string> unescapeUnicode(const std::string& body)
{
    const QString in = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
    QString out;
    qsizetype i = 0;
    while (true) {
        const qsizetype at = in.indexOf(QLatin1String("\\u"), i);
        if (at < 0)
            break;
        out += in.mid(i, at - i);
        bool ok = false;
        const QString digits = in.mid(at + 2, 4);
        const uint unit = digits.toUInt(&ok, 16);
        if (!ok || digits.size() != 4)
            return std::nullopt;
        // Each escape becomes one UTF-16 unit, so a surrogate pair written as two escapes joins
        // into one character when the string is converted to UTF-8.
        out += QChar(static_cast<char16_t>(unit));
        // Skips the backslash, the u and the four digits.
        i = at + 6;
    }
    out += in.mid(i);
    return out.toStdString();
}

bool Reply::isEnvelope() const
{
    // The first six bytes are compared lower-cased, so {"RET" also passes; the body must also end
    // in } and must have parsed with data as an object.
    return raw.size() >= 2 && raw.left(6).toLower() == "{\"ret\"" && raw.endsWith('}') && json.is_object()
        && json.contains("data") && json["data"].is_object();
}

// Returns -1 when the body did not parse or holds no numeric ret.
int Reply::ret() const { return json.is_object() && json.contains("ret") && json["ret"].is_number() ? json["ret"].get<int>() : -1; }
std::string Reply::msg() const { return json.is_object() && json.contains("msg") ? json["msg"].get<std::string>() : std::string(); }
const Json& Reply::data() const
{
    // Returned by reference when data is absent, so callers can index and iterate it without
    // checking; as a function-local static it outlives the call.
    static const Json empty = Json::object();
    return json.is_object() && json.contains("data") ? json["data"] : empty;
}
// The status inside data, separate from the envelope's ret; -1 when it is absent or not a number.
int Reply::code() const { return data().contains("code") && data()["code"].is_number() ? data()["code"].get<int>() : -1; }

namespace {

void readBody(Reply& out)
{
    // A body that unescaping rejects keeps json at its default null. Parsing runs without
    // exceptions, and its discarded marker is turned into null, so null is the only failure value.
    if (auto text = unescapeUnicode(out.raw.toStdString())) {
        out.json = Json::parse(*text, nullptr, false);
        if (out.json.is_discarded())
            out.json = nullptr;
    }
}

} // namespace

Reply send(const QString& url, const QByteArray& verb, const QByteArray& body)
{
    // Created on first use and kept for the life of the process, so every send shares one manager.
    static QNetworkAccessManager* nam = new QNetworkAccessManager;
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    req.setRawHeader("User-Agent", "winapi");
    QNetworkReply* r = nam->sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on finished or after 30 seconds, whichever comes first; the reply's fields are
    // read afterwards in either case.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.httpStatus = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.raw = r->readAll();
    // Freed on a later event loop pass rather than at once.
    r->deleteLater();
    readBody(out);
    return out;
}

Reply call(const QString& apiUrl, const Params& params) { return send(apiUrl, "POST", signedBody(params)); }

Reply postFrom(const QString& from, const QString& url, const QByteArray& body)
{
    const QUrl u(url);
    QTcpSocket sock;
    Reply out;
    // Binding the source address first makes the connection come from `from`. If bind or connect
    // fails, the empty Reply comes back, with status 0 and json null.
    if (!sock.bind(QHostAddress(from)))
        return out;
    sock.connectToHost(u.host(), static_cast<quint16>(u.port()));
    if (!sock.waitForConnected(10000))
        return out;
    // Connection: close makes the server end the stream, which the read loop below takes as the
    // end of the reply; the request line carries only the URL's path.
    sock.write("POST " + u.path().toUtf8() + " HTTP/1.1\r\nHost: " + u.host().toUtf8()
               + "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray all;
    QElapsedTimer timer;
    timer.start();
    // Polls in 100 ms steps until the peer closes or 30 seconds pass; the final readAll picks up
    // any bytes left after the close.
    while (sock.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 30000) {
        sock.waitForReadyRead(100);
        all += sock.readAll();
    }
    all += sock.readAll();
    const int end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return out;
    const QList<QByteArray> head = all.left(end).split('\n');
    // The status is the second space-separated token of the first line, e.g. 429 from "HTTP/1.1
    // 429 Too Many Requests". Splitting at \n leaves \r on each header line, which trimmed removes
    // from the content type; the 13 skips "content-type:".
    const QList<QByteArray> status = head.value(0).split(' ');
    out.httpStatus = status.value(1).toInt();
    for (const QByteArray& line : head)
        if (line.toLower().startsWith("content-type:"))
            out.contentType = line.mid(13).trimmed();
    // The body is every byte after the blank line, taken as it arrived.
    out.raw = all.mid(end + 4);
    readBody(out);
    return out;
}

Reply callFrom(const QString& from, const QString& apiUrl, const Params& params)
{
    return postFrom(from, apiUrl, signedBody(params));
}

std::vector<Reply> callsAtOnce(const QString& from, const std::vector<QString>& apiUrls, const Params& params)
{
    std::vector<Reply> replies(apiUrls.size());
    // The latch counts one arrival per thread. Each thread builds and signs its body first, then
    // waits until every thread has done so, so the posts start together rather than staggered by
    // signing time.
    std::latch ready(static_cast<std::ptrdiff_t>(apiUrls.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < apiUrls.size(); ++i)
        threads.emplace_back([&, i] {
            const QByteArray body = signedBody(params);
            ready.arrive_and_wait();
            // Each thread writes only its own slot, so replies come back in apiUrls order without
            // locking; the joins below wait for every thread before returning.
            replies[i] = postFrom(from, apiUrls[i], body);
        });
    for (auto& t : threads)
        t.join();
    return replies;
}

Reply signIn(const QString& apiUrl, const std::string& login, const std::string& password)
{
    // Sends the password as its MD5 hex digest, with client version 5.
    return call(apiUrl, {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", md5Hex(password)}});
}

std::string signUpAndIn(const QString& apiUrl, const std::string& login, const std::string& password,
                        const std::string& email)
{
    // Sign-up sends the plain password and an empty token. Both steps must answer ret 200, and the
    // token is read from the sign-in's data, with "" when it is absent.
    const Reply up = call(apiUrl, {{"s", "wkuser.xreg"}, {"u", login}, {"p", password}, {"e", email}, {"qd", "pc"},
                                   {"token", ""}});
    if (up.ret() != 200)
        return {};
    const Reply in = signIn(apiUrl, login, password);
    return in.ret() == 200 ? in.data().value("token", std::string()) : std::string();
}

} // namespace apitest
