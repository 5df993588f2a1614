#pragma once
// The network library (Qt Network, with the Kerberos, proxy and resolver libraries it pulls in)
// lives in the module libvelmora_net.so in the program's folder, loaded on the first request: the
// program does not load it at start-up, before the sign-in dialog, which needs it only once the
// user signs in. The module hands over its transfers through this table; everything else about a
// request (signing, envelopes, handlers) stays in the program.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace net {

// One HTTP transfer: a POST of `body` when `post`, else a GET.
struct Transfer {
    QString url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool post = false;
    QByteArray body;
    int timeoutMs = 30000;           // inactivity limit
    qint64 maxBytes = -1;            // the transfer is cancelled once more arrive; -1: no limit
    QByteArray extraCertificatesPem; // authorities trusted besides the system's
};

// How a transfer ended.
struct Answer {
    bool hasStatus = false;  // an HTTP status came back
    bool ok = false;         // a success status, nothing failed
    bool cancelled = false;  // cancelled (also over maxBytes) or timed out
    QByteArray body;
};

struct NetModule {
    int version;
    // Starts a transfer and returns it; `finished` runs once on this thread when it has ended
    // (also when aborted), unless `context` is gone by then. The transfer frees itself after that.
    QObject* (*start)(const Transfer& transfer, QObject* context, std::function<void(const Answer&)> finished);
    // Ends a transfer started by `start` at once; its `finished` runs before this returns.
    void (*abort)(QObject* transfer);
};

constexpr int kNetModuleVersion = 1;
constexpr const char* kNetModuleEntry = "velmora_net";

// The module's table, loaded on the first call; null (with a warning) when it cannot be loaded.
const NetModule* Module();

} // namespace net

// The module's one export.
extern "C" const net::NetModule* velmora_net();
