/*
 * Sends signed form posts and hands their replies to callbacks. WebRequest sorts the parameters,
 * appends an MD5 sign of their values and makes a TSearchThread, parented to an application-owned
 * holder that counts requests in flight; Start posts the encoded body through the loaded network
 * module, and Finished turns the answer into envelope text, reports the status and delivers the
 * result, then done() uncounts the request and deletes it later. Quitting the application aborts
 * the requests still running, after which none of their handlers is called. ReadReply and
 * ReadReplyOrThrow check the envelope's ret and data.code.
 */
#include "core/webrequest.h"
#include "core/moduleload.h"
#include "core/msgbox.h"
#include "core/netmodule.h"
#include "core/qtext.h"

#include "common/digest.h"
#include "common/jsonvalue.h"

#include <QCoreApplication>
#include <algorithm>

// Handed to the result handler when a transfer got no answer or its body could not be unescaped.
const char* const kNetworkFailureEnvelope = "{\"ret\": 404,\"data\": {},\"msg\": \"你的网络可能开小差了，请检查一下网络1009\"}";
// Handed over in place of a body that is not an envelope.
const char* const kNotEnvelopeEnvelope = "{\"ret\": 404,\"data\": {},\"msg\": \"你的网络可能开小差了，请检查一下网络是否稳定1001\"}";

namespace {

// Sort weight of one character: '=' before everything, letters without case.
int weight(QChar c)
{
    if (c == QLatin1Char('='))
        return 0;
    return static_cast<int>(c.toLower().unicode()) + 1;
}

bool lineLess(const QString& a, const QString& b)
{
    // Weights decide at the first difference, otherwise the shorter line comes first: "a=1" sorts
    // before "ab=2" because '=' weighs least, and "B=2" after "a=1" whatever the case.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int wa = weight(a[i]), wb = weight(b[i]);
        if (wa != wb)
            return wa < wb;
    }
    return a.size() < b.size();
}

QString valueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without '=' counts whole as its own value.
    return eq < 0 ? line : line.mid(eq + 1);
}

void percentEncode(QByteArray& out, const QByteArray& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits and -._~ stay as they are; every other UTF-8 byte becomes %XX in
        // upper-case hex, so a space gives %20 and é gives %C3%A9.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// The parent of every request in flight, and their count. It belongs to the application, so that
// it goes before Qt does, and ends the requests still running when the program quits.
class Requests : public QObject {
public:
    using QObject::QObject;
    // Raised at Start and lowered once, by done() or by the destructor.
    int running = 0;
};

QPointer<Requests>& holder()
{
    // A QPointer, so it reads null once the application has deleted the holder.
    static QPointer<Requests> requests;
    return requests;
}

// The application's holder, made with the first request.
Requests* requests()
{
    QPointer<Requests>& h = holder();
    // Without an application there is no holder, and a request is made with no parent.
    if (!h && QCoreApplication::instance()) {
        h = new Requests(QCoreApplication::instance());
        // Connected once, when the holder is made, so AbortAll runs when the application quits.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, h.data(), [] { TSearchThread::AbortAll(); });
    }
    return h;
}

// Requests that end while the holder goes with the application count no more.
void countRunning(int change)
{
    if (Requests* h = holder())
        h->running += change;
}

} // namespace

QStringList SortedParams(const QStringList& params)
{
    // The sort is stable, so lines of equal weight such as "A=1" and "a=1" keep their given order.
    QStringList copy = params;
    std::stable_sort(copy.begin(), copy.end(), lineLess);
    return copy;
}

QString SignText(const QStringList& sorted)
{
    QString joined;
    // Only values are joined, in sorted order: {"b=2","a=1"} gives "12", and the MD5 hex of that
    // text is the sign.
    for (const QString& line : sorted)
        joined += valueOf(line);
    return joined;
}

QString SignOf(const QStringList& params)
{
    return QString::fromLatin1(digest::md5Hex(SignText(SortedParams(params)).toUtf8().toStdString()));
}

QStringList SignedCopy(const QStringList& params)
{
    QStringList copy = SortedParams(params);
    // The sign goes after the sorted lines, so it is never part of the text it signs.
    copy << QStringLiteral("sign=") + QString::fromLatin1(digest::md5Hex(SignText(copy).toUtf8().toStdString()));
    return copy;
}

QByteArray FormBody(const QStringList& signedCopy)
{
    QByteArray body;
    for (const QString& line : signedCopy) {
        if (!body.isEmpty())
            body += '&';
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first '=' splits a line, so "k=a=b" goes out as k=a%3Db; a line without one is
        // encoded whole.
        if (eq < 0) {
            percentEncode(body, line.toUtf8());
            continue;
        }
        percentEncode(body, line.left(eq).toUtf8());
        body += '=';
        percentEncode(body, line.mid(eq + 1).toUtf8());
    }
    return body;
}

// ---------------------------------------------------------------------------

TSearchThread::TSearchThread(QString url, QStringList headers, QStringList signedCopy, QObject* context,
                             TRequestEvent onResult, TRequestEvent onStatus, RequestOptions options)
    : QObject(requests()), url_(std::move(url)), headers_(std::move(headers)), signedCopy_(std::move(signedCopy)),
      context_(context), hasContext_(context != nullptr), onResult_(std::move(onResult)), onStatus_(std::move(onStatus)),
      options_(std::move(options))
{
}

// done() clears counted_, so the count is lowered here only for a request deleted without passing
// through done().
TSearchThread::~TSearchThread()
{
    // Gone with the application while still running: no handler is called any more.
    if (counted_)
        countRunning(-1);
}

int TSearchThread::Running()
{
    const Requests* h = holder();
    // Zero before the first request and once the holder is gone.
    return h ? h->running : 0;
}

void TSearchThread::AbortAll()
{
    QObject* h = holder();
    if (!h)
        return;
    const net::NetModule* module = net::Module();
    // Only direct children are requests; each is marked aborted before its transfer stops, so its
    // Finished only calls done().
    for (TSearchThread* request : h->findChildren<TSearchThread*>(Qt::FindDirectChildrenOnly)) {
        request->aborted_ = true;
        if (request->transfer_ && module)
            module->abort(request->transfer_);  // finishes at once; Finished() then calls nothing
    }
}

void TSearchThread::report(const QString& status)
{
    // Status words need both handlers, so a request made without a result handler reports nothing.
    if (!onResult_ || !onStatus_ || aborted_)
        return;
    // Status words go out even when the handler's window is gone, so the busy indicator closes.
    try {
        onStatus_(status);
    } catch (const std::exception& e) {
        qWarning("request status handler failed: %s", e.what());
    } catch (...) {
        qWarning("request status handler failed");
    }
}

void TSearchThread::deliver(const QString& result)
{
    if (!onResult_ || aborted_)
        return;
    // hasContext_ keeps a request made without a context, which always delivers, apart from one
    // whose context now reads as null.
    if (hasContext_ && !context_)
        return; // its window is gone: the reply has no one to go to
    // Handler exceptions are logged and go no further, so the status report and done() still
    // follow.
    try {
        onResult_(result);
    } catch (const std::exception& e) {
        qWarning("request result handler failed (%s): %s", qPrintable(url_), e.what());
    } catch (...) {
        qWarning("request result handler failed (%s)", qPrintable(url_));
    }
}

void TSearchThread::Start()
{
    // Counted before anything else, so the done() reached on each path below balances it.
    counted_ = true;
    countRunning(+1);
    if (!QCoreApplication::instance()) {
        done();
        return;
    }
    report(QStringLiteral("star"));
    net::Transfer t;
    t.url = url_;
    t.post = true;
    t.headers = {{"content-type", "application/x-www-form-urlencoded"},
                 {"Connection", "keep-alive"},
                 {"User-Agent", "winapi"},
                 {"Accept", "application/json,"},
                 {"AcceptCharSet", "UTF-8"},
                 {"Accept-Language", "zh-cn,zh;q=0.5"}};
    for (const QString& h : headers_) {
        const qsizetype eq = h.indexOf(QLatin1Char('='));
        // A header line needs a name before '='; lines without '=' or starting with it are
        // skipped.
        if (eq > 0)
            t.headers.append({h.left(eq).toUtf8(), h.mid(eq + 1).toUtf8()});
    }
    headers_.clear();
    t.timeoutMs = options_.transferTimeoutMs;
    t.extraCertificatesPem = options_.extraCertificatesPem;
    t.body = FormBody(signedCopy_);
    signedCopy_.clear();
    const net::NetModule* module = net::Module();
    QObject* transfer = module ? module->start(t, this, [this](const net::Answer& a) { Finished(a); }) : nullptr;
    if (!transfer) {
        // Without the network layer no request can go out: the same as a network that fails, and
        // answered from the event loop as any reply is.
        QMetaObject::invokeMethod(this, [this] { Finished(net::Answer{}); }, Qt::QueuedConnection);
        return;
    }
    transfer_ = transfer;
}

void TSearchThread::Finished(const net::Answer& answer)
{
    // Cleared first, so AbortAll no longer aborts a transfer that has already finished.
    transfer_.clear();
    if (aborted_) {
        done();
        return;
    }
    // Any HTTP status carries a body worth reading; only a transfer that got no answer fails.
    const bool answered = answer.hasStatus && !answer.cancelled;
    bool failed = !answered;
    QString result;
    if (answered) {
        const QString body = QString::fromUtf8(answer.body);
        try {
            // A body whose escapes cannot be undone makes the request fail, and the failure
            // envelope goes out instead.
            if (IsEnvelope(body)) {
                result = UnescapeUnicode(body);
            } else {
                // Shown only to a caller that waits for the reply; a request without one stays silent.
                if (onResult_)
                    msgbox::ShowMessage(body);
                result = QString::fromUtf8(kNotEnvelopeEnvelope);
            }
        } catch (const UnescapeError&) {
            failed = true;
        }
    }
    // A handler may open a modal box whose loop ends the program: `self` tells whether this request
    // is still there afterwards.
    QPointer<TSearchThread> self(this);
    // On failure the status "end" goes first and then the failure envelope; on success the result
    // goes first and then "end".
    if (failed) {
        report(QStringLiteral("end"));
        if (self)
            deliver(QString::fromUtf8(kNetworkFailureEnvelope));
    } else {
        deliver(result);
        if (self)
            report(QStringLiteral("end"));
    }
    if (self)
        done();
}

void TSearchThread::done()
{
    // counted_ is cleared so that the destructor does not lower the count a second time.
    if (counted_) {
        counted_ = false;
        countRunning(-1);
    }
    deleteLater();
}

void WebRequest(const QString& url, const QStringList& headers, const QStringList& params, QObject* context,
                TRequestEvent onResult, TRequestEvent onStatus, const RequestOptions& options)
{
    // With no application nothing is sent and neither handler is ever called.
    if (!QCoreApplication::instance())
        return;
    // The request ends itself through done() once its answer is handled.
    auto* request = new TSearchThread(url, headers, SignedCopy(params), context, std::move(onResult), std::move(onStatus), options);
    request->Start();
}

const net::NetModule* net::Module()
{
    // Loaded once on first use; when loading fails, the warning is printed once and every call
    // returns null, which Start treats as a transfer that got no answer.
    static const auto loaded = modules::Load<NetModule>(QStringLiteral("libvelmora_net.so"), kNetModuleEntry,
                                                        kNetModuleVersion,
                                                        QStringLiteral("the network module could not be loaded (%1)"));
    static const bool told = [] {
        if (!loaded.table)
            qWarning("%s", qPrintable(loaded.error));
        return true;
    }();
    (void)told;
    return loaded.table;
}

// ---------------------------------------------------------------------------

QString JsonText(const Json& v) { return qtext::fromUtf8(jsonv::text(v)); }

QString MemberText(const Json& object, const char* key) { return qtext::fromUtf8(jsonv::memberText(object, key)); }

std::optional<Json> ReadReplyOrThrow(const QString& reply, bool showCodeMessage)
{
    Json root = Json::parse(reply.toUtf8().toStdString());
    // ret must read "200", else its msg is shown and there is no data; errors from parsing or a
    // missing member are left to the caller.
    if (JsonText(root.at("ret")) != QLatin1String("200")) {
        msgbox::ShowMessage(JsonText(root.at("msg")));
        return std::nullopt;
    }
    Json& data = root.at("data");
    // Past ret, a data.code other than "200" shows its msg only when showCodeMessage is set.
    if (JsonText(data.at("code")) != QLatin1String("200")) {
        const QString msg = JsonText(data.at("msg"));
        if (showCodeMessage)
            msgbox::ShowMessage(msg);
        return std::nullopt;
    }
    return std::move(data);
}

std::optional<Json> ReadReply(const QString& reply, bool silent)
{
    // Any std::exception, from parsing or from a missing member, ends as no data.
    try {
        // Silent reading shows no box at all and needs both ret and data.code to read "200".
        if (silent) {
            Json root = Json::parse(reply.toUtf8().toStdString());
            if (JsonText(root.at("ret")) != QLatin1String("200") || JsonText(root.at("data").at("code")) != QLatin1String("200"))
                return std::nullopt;
            return std::move(root.at("data"));
        }
        return ReadReplyOrThrow(reply);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
