// Entry of libvelmora_net.so: HTTP transfers through one Qt network manager for the whole run.
#include "core/netmodule.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <map>

namespace {

// One manager for the whole run per set of extra trusted authorities, parented to the application
// so that it goes before Qt does; it keeps connections to the service alive between requests. A
// manager reuses its connections whatever the next request trusts, so a connection verified with
// one session's authorities never carries a request of a session that does not trust them.
QNetworkAccessManager* manager(const QByteArray& trusted)
{
    static std::map<QByteArray, QPointer<QNetworkAccessManager>> managers;
    QPointer<QNetworkAccessManager>& m = managers[trusted];
    if (!m && QCoreApplication::instance())
        m = new QNetworkAccessManager(QCoreApplication::instance());
    return m;
}

QObject* start(const net::Transfer& t, QObject* context, std::function<void(const net::Answer&)> finished)
{
    QNetworkAccessManager* m = manager(t.extraCertificatesPem);
    if (!m)
        return nullptr;
    QNetworkRequest request{QUrl(t.url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : t.headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(t.timeoutMs);
    if (!t.extraCertificatesPem.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(QSslCertificate::fromData(t.extraCertificatesPem, QSsl::Pem));
        request.setSslConfiguration(conf);
    }
    QNetworkReply* reply = t.post ? m->post(request, t.body) : m->get(request);
    if (t.maxBytes >= 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, max = t.maxBytes](qint64 received, qint64) {
            if (received > max)
                reply->abort();
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, alive = QPointer<QObject>(context), hasContext = context != nullptr,
                      finished = std::move(finished)] {
                         reply->deleteLater();
                         if (!finished || (hasContext && !alive))
                             return;
                         net::Answer a;
                         a.hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
                         a.ok = reply->error() == QNetworkReply::NoError;
                         a.cancelled = reply->error() == QNetworkReply::OperationCanceledError
                             || reply->error() == QNetworkReply::TimeoutError;
                         a.body = reply->readAll();
                         finished(a);
                     });
    return reply;
}

void abort(QObject* transfer)
{
    if (auto* reply = qobject_cast<QNetworkReply*>(transfer))
        reply->abort();
}

const net::NetModule kTable{net::kNetModuleVersion, &start, &abort};

} // namespace

extern "C" Q_DECL_EXPORT const net::NetModule* velmora_net() { return &kTable; }
