/*
 * A loopback server on a free port that writes one fixed raw response for each complete request,
 * or never answers when that response is empty. A TLS server is used when asked, with the given
 * certificate and no peer verification; otherwise plain TCP is used. Each accepted socket keeps
 * its own buffer, and lastRequest_ and connections_ record what the tests can inspect.
 */
#include "cannedserver.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>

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
    // Port 0 lets the system pick a free port, which url() reads back through port().
    server_->listen(QHostAddress::LocalHost, 0);
}

QString CannedServer::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api").arg(tls_ ? "https" : "http").arg(port());
}

QByteArray CannedServer::http(int status, const QByteArray& body, const QByteArray& type, bool keepAlive)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type + "\r\nConnection: "
        + (keepAlive ? "keep-alive" : "close") + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

void CannedServer::onConnection()
{
    while (QTcpSocket* sock = server_->nextPendingConnection()) {
        ++connections_;
        // Shared so that the buffer outlives each call of the readyRead lambda and keeps partial
        // requests between reads.
        auto buffer = std::make_shared<QByteArray>();
        connect(sock, &QTcpSocket::readyRead, sock, [this, sock, buffer] {
            *buffer += sock->readAll();
            lastRequest_ = *buffer;
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            // Even a server that never answers records what it received so far.
            if (headerEnd < 0 || response_.isEmpty())
                return;
            // Answer once the whole body is in.
            const int cl = buffer->toLower().indexOf("content-length:");
            // The offset of 15 skips "content-length:", so "Content-Length: 42\r\n" gives "42"
            // after trimming. Searching the lowered copy is enough, because its offsets match the
            // original. Without the header, the body length is taken as 0.
            const int len = cl < 0 ? 0 : buffer->mid(cl + 15, buffer->indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
            if (buffer->size() < headerEnd + 4 + len)
                return;
            // Keeps exactly one request and leaves any following bytes for the next answer on a
            // kept-alive connection.
            lastRequest_ = buffer->left(headerEnd + 4 + len);
            buffer->remove(0, headerEnd + 4 + len);
            sock->write(response_);
            // The socket is closed unless the canned response itself asks for keep-alive.
            if (!response_.toLower().contains("connection: keep-alive"))
                sock->disconnectFromHost();
        });
        connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
    }
}
