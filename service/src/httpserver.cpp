#include "httpserver.h"

#include <cstdlib>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <condition_variable>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace svc {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string contentTypeOf(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".png")
        return "image/png";
    if (ext == ".gif")
        return "image/gif";
    if (ext == ".html" || ext == ".htm")
        return "text/html; charset=utf-8";
    if (ext == ".txt" || ext == ".sha256")
        return "text/plain; charset=utf-8";
    if (ext == ".json")
        return kJsonType;
    return "application/octet-stream";
}

void badMethod(httplib::Response& res)
{
    res.status = 200;
    res.set_content(failureEnvelope(failureRet(Failure::BadMethod), failureMessage(Failure::BadMethod)), kJsonType);
}


// Connections are served one thread each, so a client that sends its request slowly (or not at
// all) holds a thread but never a place another client waits for: there are more threads than
// connections allowed. What bounds them is a deadline for each whole request (headers and body),
// a cap on connections per address and in total, and closing idle kept-alive connections as soon
// as the total nears its cap.
constexpr int kMaxConnections = 256;
constexpr int kMaxPerAddress = 128;
constexpr int kBusyConnections = kMaxConnections * 3 / 4;
constexpr auto kRequestDeadline = std::chrono::seconds(10);
constexpr int kIdleKeepAliveMs = 1000;
constexpr int kMaxRequestsPerConnection = 1000;

using Clock = std::chrono::steady_clock;

// Set by a handler that leaves the connection in an unknown state (a request refused before or
// while its body was read): the connection is closed after the reply.
thread_local bool closeAfterReply = false;

void refuseRequest(httplib::Response& res, const char* why)
{
    closeAfterReply = true;
    res.status = 400;
    res.set_header("Connection", "close");
    res.set_content(why, "text/plain; charset=utf-8");
}

std::string peerAddress(int sock)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

void socketAddress(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                        : getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0)
        return;
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(serv);
    }
}

// Waits until `sock` can be read (or written) for at most `ms` milliseconds.
bool waitFor(int sock, short events, int ms)
{
    pollfd p{sock, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, std::max(ms, 0));
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && !(p.revents & POLLNVAL);
}

// A socket stream whose reads share one deadline for the request being read. A reply is
// gathered and leaves in one send with the body (or with the body's first piece), so that a
// small reply costs one system call and one packet; reads try the socket before waiting on it.
// Behind TLS (`ssl` set, the socket non-blocking) the same happens through the TLS session.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int sock, int writeTimeoutMs, SSL* ssl = nullptr) : sock_(sock), writeMs_(writeTimeoutMs), ssl_(ssl) {}

    void startRequest() { deadline_ = Clock::now() + kRequestDeadline; }
    bool hasBuffered() const { return off_ < size_ || (ssl_ && SSL_pending(ssl_) > 0); }

    // The TLS handshake, within the first request's deadline.
    bool handshake()
    {
        for (;;) {
            const int rc = SSL_accept(ssl_);
            if (rc == 1)
                return true;
            if (!waitForTls(rc, remainingMs()))
                return false;
        }
    }

    bool is_readable() const override
    {
        if (hasBuffered())
            return true;
        return flush() && waitFor(sock_, POLLIN, remainingMs());
    }
    bool is_writable() const override { return outLen_ < sizeof(out_) || waitFor(sock_, POLLOUT, writeMs_); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (off_ < size_) {
            const size_t n = std::min(size, size_ - off_);
            std::memcpy(ptr, buf_ + off_, n);
            off_ += n;
            return static_cast<ssize_t>(n);
        }
        // A reply waiting in the buffer ("100 Continue") must go before the body can come.
        if (!flush())
            return -1;
        const ssize_t n = ssl_ ? receiveTls() : receive();
        if (n <= 0)
            return n;
        off_ = 0;
        size_ = static_cast<size_t>(n);
        return read(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (outLen_ + size <= sizeof(out_)) {
            std::memcpy(out_ + outLen_, ptr, size);
            outLen_ += size;
            return static_cast<ssize_t>(size);
        }
        if (ssl_) {
            if (!flush())
                return -1;
            return sendTls(ptr, size);
        }
        // What is buffered goes out together with this piece.
        size_t sentOfBuffer = 0;
        for (;;) {
            iovec iov[2];
            int count = 0;
            if (sentOfBuffer < outLen_)
                iov[count++] = {out_ + sentOfBuffer, outLen_ - sentOfBuffer};
            iov[count++] = {const_cast<char*>(ptr), size};
            const ssize_t n = sendAll(iov, count);
            if (n < 0) {
                outLen_ = 0;
                return -1;
            }
            const size_t pending = outLen_ - sentOfBuffer;
            if (static_cast<size_t>(n) < pending) {
                sentOfBuffer += static_cast<size_t>(n);
                continue;
            }
            outLen_ = 0;
            return n - static_cast<ssize_t>(pending);
        }
    }

    // Sends what is buffered; false when the peer cannot take it.
    bool flush() const
    {
        size_t sent = 0;
        while (sent < outLen_) {
            ssize_t n;
            if (ssl_) {
                n = sendTls(out_ + sent, outLen_ - sent);
            } else {
                iovec iov{out_ + sent, outLen_ - sent};
                n = sendAll(&iov, 1);
            }
            if (n < 0) {
                outLen_ = 0;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        outLen_ = 0;
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        if (!peerKnown_) {
            socketAddress(sock_, true, peerIp_, peerPort_);
            peerKnown_ = true;
        }
        ip = peerIp_;
        port = peerPort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        if (!localKnown_) {
            socketAddress(sock_, false, localIp_, localPort_);
            localKnown_ = true;
        }
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return sock_; }

private:
    int remainingMs() const
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count());
    }

    ssize_t receive()
    {
        ssize_t n;
        do {
            n = ::recv(sock_, buf_, sizeof(buf_), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return n;
        if (!waitFor(sock_, POLLIN, remainingMs()))
            return -1;
        do {
            n = ::recv(sock_, buf_, sizeof(buf_), 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // After a TLS call returned `rc`: waits (at most `ms`) for what the session needs to go on;
    // false when it cannot go on.
    bool waitForTls(int rc, int ms) const
    {
        switch (SSL_get_error(ssl_, rc)) {
        case SSL_ERROR_WANT_READ:
            return waitFor(sock_, POLLIN, ms);
        case SSL_ERROR_WANT_WRITE:
            return waitFor(sock_, POLLOUT, ms);
        default:
            return false;
        }
    }

    ssize_t receiveTls()
    {
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(ssl_, buf_, static_cast<int>(sizeof(buf_)));
            if (n > 0)
                return n;
            if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!waitForTls(n, remainingMs()))
                return -1;
        }
    }

    ssize_t sendTls(const char* ptr, size_t size) const
    {
        for (;;) {
            ERR_clear_error();
            const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (n > 0)
                return n;
            if (!waitForTls(n, writeMs_))
                return -1;
        }
    }

    // Some bytes of `iov` sent (waiting up to the write time-out for room), or -1.
    ssize_t sendAll(iovec* iov, int count) const
    {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(count);
        for (;;) {
            const ssize_t n = ::sendmsg(sock_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(sock_, POLLOUT, writeMs_))
                return -1;
        }
    }

    int sock_;
    int writeMs_;
    SSL* ssl_;
    Clock::time_point deadline_ = Clock::now() + kRequestDeadline;
    char buf_[16384];
    size_t off_ = 0;
    size_t size_ = 0;
    mutable char out_[16384];
    mutable size_t outLen_ = 0;
    mutable bool peerKnown_ = false, localKnown_ = false;
    mutable std::string peerIp_, localIp_;
    mutable int peerPort_ = 0, localPort_ = 0;
};

} // namespace

class GuardedServer final : public httplib::Server {
public:
    static int threadsNeeded() { return kMaxConnections + 16; }

    ~GuardedServer() override
    {
        if (tls_)
            SSL_CTX_free(tls_);
    }

    // Serves HTTPS with this certificate chain and key; false when they cannot be used.
    bool useTls(const std::string& certPath, const std::string& keyPath)
    {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_)
            return false;
        SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return SSL_CTX_use_certificate_chain_file(tls_, certPath.c_str()) == 1
            && SSL_CTX_use_PrivateKey_file(tls_, keyPath.c_str(), SSL_FILETYPE_PEM) == 1
            && SSL_CTX_check_private_key(tls_) == 1;
    }

    // Stopping: idle kept-alive connections are closed at once, a request being read or
    // answered gets `grace` to finish, then its connection is closed too.
    void closeConnections(std::chrono::milliseconds grace)
    {
        std::unique_lock<std::mutex> lock(connsM_);
        stopping_ = true;
        for (const auto& [sock, inRequest] : conns_)
            if (!inRequest)
                ::shutdown(sock, SHUT_RDWR);
        connsGone_.wait_for(lock, grace, [this] { return conns_.empty(); });
        for (const auto& [sock, inRequest] : conns_)
            ::shutdown(sock, SHUT_RDWR);
    }

private:
    bool admit(const std::string& addr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int& mine = perAddress_[addr];
        if (total_ >= kMaxConnections || mine >= kMaxPerAddress) {
            if (mine == 0)
                perAddress_.erase(addr);
            return false;
        }
        ++mine;
        ++total_;
        return true;
    }

    void release(const std::string& addr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--perAddress_[addr] <= 0)
            perAddress_.erase(addr);
        --total_;
    }

    bool busy() const { return total_.load() >= kBusyConnections; }

    // A connection's state as stopping sees it: in a request (or its handshake) or idle.
    // False once stopping has begun: the connection is then closed instead.
    bool setState(int sock, bool inRequest)
    {
        std::lock_guard<std::mutex> lock(connsM_);
        if (stopping_)
            return false;
        conns_[sock] = inRequest;
        return true;
    }
    // Before the socket is closed (so that stopping never shuts a number the system reuses).
    void forget(int sock)
    {
        std::lock_guard<std::mutex> lock(connsM_);
        conns_.erase(sock);
        if (conns_.empty())
            connsGone_.notify_all();
    }

    bool process_and_close_socket(socket_t sock) override
    {
        const std::string addr = peerAddress(sock);
        if (!admit(addr)) {
            if (!tls_) {
                static const char kFull[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                ::send(sock, kFull, sizeof(kFull) - 1, MSG_NOSIGNAL);
            }
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return true;
        }
        SSL* ssl = nullptr;
        if (setState(sock, true)) {
            if (tls_) {
                ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
                ssl = SSL_new(tls_);
                if (ssl && SSL_set_fd(ssl, sock) != 1) {
                    SSL_free(ssl);
                    ssl = nullptr;
                }
            }
            DeadlineStream strm(sock, static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000), ssl);
            bool ok = !tls_ || (ssl && strm.handshake());
            for (int count = 0; count < kMaxRequestsPerConnection && ok; ++count) {
                // Between requests the connection holds nothing but its thread; when connections
                // run short it is closed as soon as its reply has gone.
                if (count > 0 && !strm.hasBuffered()
                    && (!setState(sock, false) || !waitFor(sock, POLLIN, busy() ? 0 : kIdleKeepAliveMs)))
                    break;
                if (!setState(sock, true))
                    break;
                if (count > 0)
                    strm.startRequest();
                closeAfterReply = false;
                bool closed = false;
                const bool last = count + 1 == kMaxRequestsPerConnection || busy();
                ok = process_request(strm, last, closed, nullptr) && !closed && !last && !closeAfterReply;
                ok = strm.flush() && ok;
            }
            if (ssl && ok)
                SSL_shutdown(ssl);
        }
        forget(sock);
        if (ssl)
            SSL_free(ssl);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        release(addr);
        return true;
    }

    std::mutex mutex_;
    std::map<std::string, int> perAddress_;
    std::atomic<int> total_{0};
    SSL_CTX* tls_ = nullptr;

    std::mutex connsM_;
    std::condition_variable connsGone_;
    std::map<int, bool> conns_;  // open connections: socket, in a request
    bool stopping_ = false;
};

std::string staticFilePath(const std::string& root, const std::string& urlPath)
{
    if (root.empty() || urlPath.empty() || urlPath.front() != '/')
        return {};
    if (urlPath.find('\\') != std::string::npos || urlPath.find('\0') != std::string::npos)
        return {};
    std::stringstream parts(urlPath.substr(1));
    std::string seg;
    while (std::getline(parts, seg, '/'))
        if (seg.empty() || seg.front() == '.')
            return {};
    if (urlPath.back() == '/')
        return {};
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec)
        return {};
    const fs::path file = fs::canonical(base / urlPath.substr(1), ec);
    if (ec || !fs::is_regular_file(file, ec))
        return {};
    // A link inside the folder must not lead out of it.
    const auto rel = file.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
        return {};
    return file.string();
}

HttpServer::HttpServer(Service& service, ServerOptions options) : service_(service), opt_(std::move(options))
{
    server_ = std::make_unique<GuardedServer>();
    // HTTPS goes through the same connection handling (deadline, caps, stopping) as HTTP.
    if (!opt_.certPath.empty() || !opt_.keyPath.empty())
        tlsUsable_ = server_->useTls(opt_.certPath, opt_.keyPath);
    // One thread for each connection allowed (GuardedServer): a slow client never makes another wait
    // for a thread.
    const int workers = GuardedServer::threadsNeeded();
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    server_->set_payload_max_length(service_.settings().bodyLimitBytes);
    // An idle kept-alive connection holds its thread, and stopping waits for every thread.
    server_->set_keep_alive_timeout(1);
    // Replies go out as header and body writes; without this the second waits for the peer's
    // delayed acknowledgement (~40 ms a request).
    server_->set_tcp_nodelay(true);
    // A new connection every few requests overflows the library's short listen queue under load
    // (dropped SYNs cost a client 1-3 s): let a busy client keep its connection.
    server_->set_keep_alive_max_count(1000);
    // The library listens with a queue of 5: when more clients than that connect at once (32
    // clients starting, or reconnecting together after their connections' request limit), the
    // kernel drops their SYNs and each waits a full second to retry. The listening socket is
    // kept here so that bind() can give it the system's queue length.
    server_->set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });
    routes();
}

HttpServer::~HttpServer() = default;

void HttpServer::routes()
{
    auto& s = *server_;
    // The body is read here rather than by the library, which would parse a form itself and
    // refuse any form over 8 KiB (layouts, print templates and long documents are larger).
    s.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        if (req.path != opt_.apiPath) {
            badMethod(res);
            return;
        }
        const size_t limit = service_.settings().bodyLimitBytes;
        std::string body;
        bool tooLarge = false;
        // Keep reading past the limit (and drop it) so that the refusal, not a broken
        // connection, is what the client gets.
        const bool read = reader([&](const char* data, size_t length) {
            if (tooLarge || body.size() + length > limit) {
                tooLarge = true;
                body.clear();
                return true;
            }
            body.append(data, length);
            return true;
        });
        // The library refuses a declared length over the limit before reading anything.
        if (!read && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > limit)
            tooLarge = true;
        // A body that ended (time-out, half-close) before its declared length is never run.
        if (!read && !tooLarge) {
            refuseRequest(res, "incomplete request body");
            return;
        }
        res.status = 200;
        if (tooLarge) {
            res.set_content(failureEnvelope(failureRet(Failure::TooLarge), failureMessage(Failure::TooLarge)), kJsonType);
            return;
        }
        res.set_content(service_.handle(body, req.remote_addr), kJsonType);
    });
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const bool isStatic = req.path.rfind("/down/", 0) == 0 || req.path.rfind("/mobimg/", 0) == 0;
        if (!isStatic) {
            badMethod(res);
            return;
        }
        const std::string file = staticFilePath(opt_.staticDir, req.path);
        const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            res.status = 404;
            res.set_content("not found", "text/plain; charset=utf-8");
            return;
        }
        // More than one range is answered with the whole file: a list of ranges may name the
        // same bytes over and over and so ask for a reply many times the file's size.
        if (req.ranges.size() > 1)
            const_cast<httplib::Request&>(req).ranges.clear();
        // The file goes out from disk a piece at a time (the status, 200 or 206, is the library's).
        auto handle = std::shared_ptr<int>(new int(fd), [](int* f) {
            ::close(*f);
            delete f;
        });
        res.set_content_provider(static_cast<size_t>(st.st_size), contentTypeOf(file),
                                 [handle](size_t offset, size_t length, httplib::DataSink& sink) {
                                     char buf[65536];
                                     const ssize_t n = ::pread(*handle, buf, std::min(length, sizeof(buf)),
                                                               static_cast<off_t>(offset));
                                     if (n <= 0)
                                         return false;
                                     return sink.write(buf, static_cast<size_t>(n));
                                 });
    });
    // A client that waits for "100 Continue" before sending a body over the limit is refused
    // before it sends it; the connection closes, in case the body comes anyway.
    s.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        const size_t limit = service_.settings().bodyLimitBytes;
        const auto lengths = req.headers.equal_range("Content-Length");
        for (auto it = lengths.first; it != lengths.second; ++it) {
            const std::string& v = it->second;
            const bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits && (v.size() > 18 || std::stoull(v) > limit)) {
                closeAfterReply = true;
                res.status = 200;
                res.set_header("Connection", "close");
                res.set_content(failureEnvelope(failureRet(Failure::TooLarge), failureMessage(Failure::TooLarge)),
                                kJsonType);
                return 413;  // any final status: the reply above goes out instead of "100 Continue"
            }
        }
        return 100;
    });
    // Two lengths that disagree make the body's end (and so the next request) ambiguous.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const auto lengths = req.headers.equal_range("Content-Length");
        for (auto it = lengths.first; it != lengths.second; ++it)
            if (it->second != lengths.first->second) {
                refuseRequest(res, "conflicting Content-Length");
                return httplib::Server::HandlerResponse::Handled;
            }
        if (lengths.first != lengths.second && req.has_header("Transfer-Encoding")) {
            refuseRequest(res, "both Content-Length and Transfer-Encoding");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto other = [](const httplib::Request&, httplib::Response& res) { badMethod(res); };
    s.Put(".*", other);
    s.Delete(".*", other);
    s.Patch(".*", other);
    s.Options(".*", other);
    // Refusals made by the HTTP layer itself (body too large, unknown verb) still get an envelope.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const Failure f = res.status == 413 ? Failure::TooLarge : Failure::BadMethod;
        res.status = 200;
        res.set_content(failureEnvelope(failureRet(f), failureMessage(f)), kJsonType);
        return httplib::Server::HandlerResponse::Handled;
    }));
}

bool HttpServer::bind()
{
    if (!tlsUsable_) {
        error_ = "cannot use the certificate or key";
        return false;
    }
    if (opt_.port == 0) {
        port_ = server_->bind_to_any_port(opt_.host);
    } else {
        port_ = server_->bind_to_port(opt_.host, opt_.port) ? opt_.port : -1;
    }
    if (port_ <= 0) {
        error_ = "cannot listen on " + opt_.host + ":" + std::to_string(opt_.port);
        return false;
    }
    if (listenSocket_ >= 0)
        ::listen(listenSocket_, SOMAXCONN);
    return true;
}

std::string HttpServer::apiUrl() const
{
    const bool tls = !opt_.certPath.empty();
    const std::string host = opt_.host.find(':') != std::string::npos ? "[" + opt_.host + "]" : opt_.host;
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port_) + opt_.apiPath;
}

bool HttpServer::run()
{
    runEntered_ = true;
    bool ok = true;
    if (!stopRequested_)
        ok = server_->listen_after_bind();
    runEnded_ = true;
    return ok;
}

void HttpServer::stop()
{
    // The library's stop() does nothing until its listening loop has begun, so a signal that
    // arrives between bind() and run() would be lost and the service would serve on. Before run()
    // the flag is enough (run() returns at once); after, keep asking until the loop is seen running
    // (then its socket is closed) or run() has returned.
    stopRequested_ = true;
    if (!runEntered_)
        return;
    while (!runEnded_) {
        if (server_->is_running()) {
            server_->stop();
            // Nothing new is accepted now; kept-alive connections close at once, requests under
            // way get a moment to be answered.
            server_->closeConnections(std::chrono::seconds(2));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace svc
