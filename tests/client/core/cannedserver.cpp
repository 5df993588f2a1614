#include "cannedserver.h"

#include <QSslConfiguration>
#include <QSslSocket>

CannedServer::CannedServer(QByteArray response, bool tls, const QSslCertificate& cert, const QSslKey& key)
    : response_(std::move(response)), tls_(tls)
{
    if (tls) {
        auto* s = new QSslServer(this);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert);
        conf.setPrivateKey(key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        s->setSslConfiguration(conf);
        server_ = s;
    } else {
        server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &CannedServer::onConnection);
    server_->listen(QHostAddress::LocalHost, 0);
}

QString CannedServer::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api").arg(tls_ ? "https" : "http").arg(port());
}

QByteArray CannedServer::http(int status, const QByteArray& body, const QByteArray& type)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
        + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void CannedServer::onConnection()
{
    while (QTcpSocket* sock = server_->nextPendingConnection()) {
        connect(sock, &QTcpSocket::readyRead, sock, [this, sock] {
            lastRequest_ += sock->readAll();
            const int headerEnd = lastRequest_.indexOf("\r\n\r\n");
            if (headerEnd < 0 || response_.isEmpty())
                return;
            // Answer once the whole body is in.
            const int cl = lastRequest_.toLower().indexOf("content-length:");
            const int len = cl < 0 ? 0 : lastRequest_.mid(cl + 15, lastRequest_.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
            if (lastRequest_.size() < headerEnd + 4 + len)
                return;
            sock->write(response_);
            sock->disconnectFromHost();
        });
        connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
    }
}
