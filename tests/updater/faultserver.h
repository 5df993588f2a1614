#pragma once
// A loopback HTTP server that answers each path with a fixed raw response, optionally holding
// the rest back for a while: the redirects, error pages and cut transfers that the real service
// does not produce on purpose.
#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>

class FaultServer : public QObject {
    Q_OBJECT
public:
    FaultServer();

    // `raw` is the whole response (status line, headers, body). When `holdAfter` >= 0, only that
    // many bytes go out at first and the rest `holdMs` later. Unknown paths get a 404.
    void on(const QByteArray& path, QByteArray raw, int holdAfter = -1, int holdMs = 0);
    QString url(const QByteArray& path) const;
    QStringList requests() const { return requests_; }

    // A response with the given status and body; `length` false leaves the length out (the body
    // ends when the connection closes).
    static QByteArray http(int status, const QByteArray& body, const QByteArray& extraHeaders = {}, bool length = true);

private:
    struct Canned {
        QByteArray raw;
        int holdAfter = -1;
        int holdMs = 0;
    };
    void onConnection();
    QTcpServer server_;
    QMap<QByteArray, Canned> answers_;
    QStringList requests_;
};
