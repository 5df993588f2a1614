/*
 * Serves canned raw HTTP responses on a loopback port picked at construction. Each connection
 * buffers bytes until the blank line ending the headers, records the request line, looks the path
 * up in the table filled by on(), and writes the response either whole or in two parts separated
 * by a timer. Every response closes its connection.
 */
#include "faultserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FaultServer::FaultServer()
{
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &FaultServer::onConnection);
    // Port 0 picks a free port, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
}

void FaultServer::on(const QByteArray& path, QByteArray raw, int holdAfter, int holdMs)
{
    answers_[path] = Canned{std::move(raw), holdAfter, holdMs};
}

QString FaultServer::url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path));
}

// http(200, "ok") gives "HTTP/1.1 200 X\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok". Each
// line of extraHeaders must end in \r\n itself.
QByteArray FaultServer::http(int status, const QByteArray& body, const QByteArray& extraHeaders, bool length)
{
    QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + extraHeaders;
    if (length)
        r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

void FaultServer::onConnection()
{
    while (QTcpSocket* sock = server_.nextPendingConnection()) {
        connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
        auto* request = new QByteArray;
        // The request buffer lives exactly as long as its socket.
        connect(sock, &QObject::destroyed, [request] { delete request; });
        connect(sock, &QTcpSocket::readyRead, sock, [this, sock, request] {
            *request += sock->readAll();
            // Only the headers are awaited; a request body is not read.
            if (!request->contains("\r\n\r\n"))
                return;
            const QByteArray line = request->left(request->indexOf("\r\n"));
            requests_ << QString::fromLatin1(line);
            // The path is the second word: "GET /a.zip?x=1 HTTP/1.1" looks up "/a.zip?x=1", query
            // included.
            const QByteArray path = line.split(' ').value(1);
            const Canned c = answers_.value(path, Canned{http(404, "not found"), -1, 0});
            if (c.holdAfter < 0) {
                sock->write(c.raw);
                sock->disconnectFromHost();
                return;
            }
            sock->write(c.raw.left(c.holdAfter));
            // The socket may be deleted on disconnect before the delayed half goes out, so the
            // timer checks the guard first.
            QPointer<QTcpSocket> guard(sock);
            QTimer::singleShot(c.holdMs, this, [guard, c] {
                if (!guard)
                    return;
                guard->write(c.raw.mid(c.holdAfter));
                guard->disconnectFromHost();
            });
        });
    }
}
