#pragma once
// The service on the wire: POST on the API path, static files under /down/ and /mobimg/,
// a BAD-METHOD envelope for everything else.
#include "clientaddress.h"
#include "service.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace svc {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;               // 0: any free port
    std::string certPath;       // both set: HTTPS
    std::string keyPath;
    std::string apiPath = "/api";
    std::string staticDir;      // empty: no static files
    int ioThreads = 0;          // threads that read and write connections; 0: chosen from the cores
    int workers = 0;            // threads that run API requests (and as many for costly work); 0: from the cores
    // How long a connection may take to send a whole request, counted from the end of the last
    // answer (or from its start): the wait for it, its head and its body.
    std::chrono::milliseconds requestDeadline{10000};
    // Fronts whose X-Forwarded-For names the client (clientAddress()); none: the peer is the client.
    TrustedProxies trustedProxies;
};

class HttpServer {
public:
    HttpServer(Service& service, ServerOptions options);
    ~HttpServer();

    // Binds the socket; false with errorText() on failure.
    bool bind();
    int port() const { return port_; }
    std::string apiUrl() const;
    std::string errorText() const { return error_; }

    // Serves until stop(); returns false when serving failed.
    bool run();
    // Safe from any thread at any time, also before run() has begun: run() then returns at once
    // instead of serving on. Connections waiting for a request are closed at once; a request under
    // way has up to 2 s to be answered before its connection is closed.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    ServerOptions opt_;
    int port_ = -1;
    std::string error_;
    std::atomic<bool> stopRequested_{false};
};

// The file under `root` that a static URL path names, or "" when the path may not be served
// (dot segments, hidden names, escapes through links) or names no regular file.
std::string staticFilePath(const std::string& root, const std::string& urlPath);

} // namespace svc
