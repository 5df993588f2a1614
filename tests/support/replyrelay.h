#pragma once
// A loopback relay in front of the real service that can hold the replies of the requests it
// passes on and hand them over one by one in an order the test chooses: replies overtaking each
// other, as a network can make them, which the service alone never does.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class ReplyRelay : public QObject {
public:
    // `serviceApiUrl`: the service's endpoint (http on loopback).
    explicit ReplyRelay(const QString& serviceApiUrl);
    // The endpoint to give the client in place of the service's.
    QString apiUrl() const;
    // While on, every reply waits until it is released; off, replies pass straight through.
    void setHolding(bool on);
    // Waits until `count` requests have their reply waiting here; false when they do not in time.
    bool waitForHeld(int count, int timeoutMs = 10000);
    int held() const { return int(held_.size()); }
    // The request held at `index` (in the order the requests came), as sent: its body holds the
    // form parameters.
    QByteArray heldRequest(int index) const;
    // Hands the reply held at `index` to its client and forgets it.
    void release(int index);

private:
    struct Exchange {
        QPointer<QTcpSocket> client;
        QByteArray request;
        QByteArray reply;
        bool answered = false;
    };
    void onConnection();
    void forward(QTcpSocket* client, const QByteArray& request);

    QTcpServer* server_;
    QUrl service_;
    bool holding_ = false;
    QList<std::shared_ptr<Exchange>> held_;
};

// Length of the whole HTTP message at the start of `buffer` (headers and the body its
// Content-Length names), or -1 while it is not all there.
qsizetype completeMessageLength(const QByteArray& buffer);

} // namespace testsupport
