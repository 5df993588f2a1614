#pragma once
// A loopback HTTP(S) server that answers every request with one fixed response, or never
// answers at all: the faults a real service cannot be made to show on purpose.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

class CannedServer : public QObject {
    Q_OBJECT
public:
    // `response` is the whole raw HTTP response; empty = accept and never answer.
    explicit CannedServer(QByteArray response, bool tls = false, const QSslCertificate& cert = QSslCertificate(), const QSslKey& key = QSslKey());
    quint16 port() const { return server_->serverPort(); }
    QString url() const;
    QByteArray lastRequest() const { return lastRequest_; }
    // Connections accepted so far.
    int connections() const { return connections_; }

    // A response that closes the connection after it, or with `keepAlive` one that keeps it open
    // for the next request.
    static QByteArray http(int status, const QByteArray& body, const QByteArray& type = "application/json",
                           bool keepAlive = false);

private:
    void onConnection();
    QByteArray response_;
    bool tls_;
    QTcpServer* server_;
    QByteArray lastRequest_;
    int connections_ = 0;
};
