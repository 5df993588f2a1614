/*
 * Stands between a client and an HTTP service on loopback, and sends each complete request over a
 * fresh connection to the service. onConnection keeps one buffer per client and calls forward for
 * each whole message. forward creates an Exchange that the upstream socket's handler fills with
 * the reply. With holding on, the exchange waits in held_ until release() writes its reply to the
 * client; with holding off, the reply goes out as soon as it is complete.
 */
#include "replyrelay.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

namespace testsupport {

// Header names match regardless of case, and a missing Content-Length means no body. E.g. headers
// ending at index 40 with "Content-Length: 10" need 40 + 4 + 10 = 54 bytes, so a 50-byte buffer
// gives -1.
qsizetype completeMessageLength(const QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return -1;
    qsizetype body = 0;
    for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            body = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = headerEnd + 4 + body;
    return buffer.size() >= total ? total : -1;
}

ReplyRelay::ReplyRelay(const QString& serviceApiUrl) : server_(new QTcpServer(this)), service_(serviceApiUrl)
{
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &ReplyRelay::onConnection);
    server_->listen(QHostAddress::LocalHost, 0);
}

QString ReplyRelay::apiUrl() const
{
    QUrl u = service_;
    u.setPort(server_->serverPort());
    return u.toString();
}

void ReplyRelay::setHolding(bool on) { holding_ = on; }

// Counts exchanges whose reply is complete, not merely those held. It polls every 5 ms;
// QTest::qWait keeps the event loop, and with it the sockets, running.
bool ReplyRelay::waitForHeld(int count, int timeoutMs)
{
    const auto answered = [this] {
        return std::count_if(held_.cbegin(), held_.cend(), [](const auto& e) { return e->answered; });
    };
    QDeadlineTimer deadline(timeoutMs);
    while (answered() < count && !deadline.hasExpired())
        QTest::qWait(5);
    return answered() >= count;
}

QByteArray ReplyRelay::heldRequest(int index) const { return held_.value(index) ? held_.value(index)->request : QByteArray(); }

void ReplyRelay::release(int index)
{
    if (index < 0 || index >= held_.size())
        return;
    // Taking the exchange out of held_ shifts every later index down by one. A client that has
    // disconnected leaves the QPointer null, and its reply is dropped.
    const std::shared_ptr<Exchange> e = held_.takeAt(index);
    if (e->client)
        e->client->write(e->reply);
}

void ReplyRelay::onConnection()
{
    while (QTcpSocket* client = server_->nextPendingConnection()) {
        // The buffer is owned through the lambda that captures it, so each connection keeps its
        // own partial data.
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
            *buffer += client->readAll();
            // A kept-alive connection brings its next request once the last reply is in.
            for (qsizetype n; (n = completeMessageLength(*buffer)) > 0;) {
                forward(client, buffer->left(n));
                buffer->remove(0, n);
            }
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void ReplyRelay::forward(QTcpSocket* client, const QByteArray& request)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->client = client;
    exchange->request = request;
    // Read once here, so turning holding off later does not let go of replies already held.
    const bool hold = holding_;
    if (hold)
        held_ << exchange;
    auto* upstream = new QTcpSocket(this);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, exchange, hold] {
        exchange->reply += upstream->readAll();
        const qsizetype n = completeMessageLength(exchange->reply);
        if (n < 0)
            return;
        // Drops any bytes past the first complete message before it is stored or sent.
        exchange->reply.truncate(n);
        exchange->answered = true;
        upstream->disconnectFromHost();
        upstream->deleteLater();
        if (!hold && exchange->client)
            exchange->client->write(exchange->reply);
    });
    upstream->connectToHost(service_.host(), quint16(service_.port()));
}

} // namespace testsupport
