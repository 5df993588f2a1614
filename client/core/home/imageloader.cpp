#include "core/home/imageloader.h"

#include <QCoreApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>

namespace home {
namespace {
constexpr qint64 kMinBytes = 10;
constexpr int kTransferTimeoutMs = 30000;

QNetworkAccessManager* manager()
{
    // One manager for the run, parented to the application so that it goes before Qt does.
    static QPointer<QNetworkAccessManager> m;
    if (!m)
        m = new QNetworkAccessManager(QCoreApplication::instance());
    return m;
}
} // namespace

void LoadImageAsync(const QString& address, QLabel* control)
{
    if (!control || !QCoreApplication::instance())
        return;
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("User-Agent", "Mozilla/5.0 (compatible; fpweb)");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = manager()->get(request);
    QPointer<QLabel> target = control;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxPictureBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, target] {
        reply->deleteLater();
        if (!target || reply->error() != QNetworkReply::NoError)
            return;
        const QByteArray body = reply->readAll();
        if (body.size() <= kMinBytes)
            return;
        QPixmap picture;
        if (picture.loadFromData(body))
            target->setPixmap(picture);
    });
}

} // namespace home
