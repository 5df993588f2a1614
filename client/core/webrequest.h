#pragma once
// The one door to the web service. A caller builds its parameter lines ("key=value"), and
// WebRequest signs a sorted copy and posts it through one shared asynchronous network manager on
// the user-interface thread; the reply comes back there: "star", the result, "end".
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;

using TRequestEvent = std::function<void(const QString&)>;

// Made-up envelopes delivered in place of a reply.
extern const char* const kNetworkFailureEnvelope;  // ...1009
extern const char* const kNotEnvelopeEnvelope;     // ...1001

// One parameter line, "key=value".
inline QString ParamLine(const char* key, const QString& value)
{
    return QString::fromLatin1(key) + QLatin1Char('=') + value;
}

// --- signing and the wire form ---
// Case-insensitive whole-line order in which '=' sorts before every letter and digit.
QStringList SortedParams(const QStringList& params);
// Values of the sorted lines (text after the first '='), joined without separator.
QString SignText(const QStringList& sorted);
QString SignOf(const QStringList& params);          // lowercase hex MD5 of SignText
QStringList SignedCopy(const QStringList& params);  // sorted + "sign=..."
// name=value pairs joined by '&', each byte outside the unreserved set as %XX (uppercase).
QByteArray FormBody(const QStringList& signedCopy);

#include "core/envelope.h"
#include "core/requestoptions.h"

namespace net {
struct Answer;
}

// One request in flight, from WebRequest until its handlers have run. It lives on the user-interface
// thread; the transfer itself runs in the platform's network layer (the network module, loaded on
// the first request), and connections to the service are kept alive and reused between requests.
class TSearchThread : public QObject {
    Q_OBJECT
public:
    TSearchThread(QString url, QStringList headers, QStringList signedCopy, QObject* context,
                  TRequestEvent onResult, TRequestEvent onStatus, RequestOptions options);
    ~TSearchThread() override;

    // Requests of the application whose handlers have not all run yet (for an orderly end of the
    // program).
    static int Running();
    // Ends every request still running without calling its handlers (the program is quitting).
    static void AbortAll();

    void Start();

private:
    void Finished(const net::Answer& answer);
    void report(const QString& status);
    void deliver(const QString& result);
    void done();

    QString url_;
    QStringList headers_;
    QStringList signedCopy_;
    QPointer<QObject> context_;
    bool hasContext_;
    TRequestEvent onResult_;
    TRequestEvent onStatus_;
    RequestOptions options_;
    QPointer<QObject> transfer_;
    bool counted_ = false;
    bool aborted_ = false;
};

// Starts a request and returns at once. `context` ties the handlers to an object's life: when
// it is gone, the reply is dropped. Without `onResult` nothing is reported at all. `onStatus`
// hears "star" and "end" (a session's Request shows its busy indicator by them). `options` are the
// session's (Tf_data::Requests); a request without a session takes the defaults.
void WebRequest(const QString& url, const QStringList& headers, const QStringList& params,
                QObject* context, TRequestEvent onResult, TRequestEvent onStatus = {},
                const RequestOptions& options = {});

// --- the handler convention ---
// The convention for handlers that want reading errors themselves: `data` when `ret` and
// `data.code` are "200"; else the matching `msg` is shown (`data.msg` only when `showCodeMessage`)
// and nothing is returned. Text that is not JSON or a missing key throws.
std::optional<Json> ReadReplyOrThrow(const QString& reply, bool showCodeMessage = true);
// Reads `ret` and `data.code` as text. Returns `data` when both are "200"; otherwise shows
// the matching `msg` (unless `silent`) and returns nothing. Text that is not JSON, or a missing
// key, is dropped without a message.
std::optional<Json> ReadReply(const QString& reply, bool silent = false);
// A JSON value as text by the system's one rule (jsonv::text): "200" for 200, 200.0 and "200",
// "True"/"False", "" for null, a list or an object as its JSON text.
QString JsonText(const Json& v);

// A handler's body for a reply's `data` (ReadReplyOrThrow): a reply that is not JSON, or a
// member the body asks for with `at` that is missing or of the wrong kind, ends the handling
// there without a word, and what the body did before stays. Returns whether the reply carried
// data.
template <typename Handle>
bool HandleReply(const QString& reply, Handle&& handle, bool showCodeMessage = true)
{
    std::optional<Json> data;
    try {
        data = ReadReplyOrThrow(reply, showCodeMessage);
        if (data)
            handle(*data);
    } catch (const std::exception&) {
    }
    return data.has_value();
}

// JsonText of a member; "" when it is missing (or `object` is no object). Handlers that need the
// member ask with JsonText(object.at(key)), which throws when it is missing.
QString MemberText(const Json& object, const char* key);
