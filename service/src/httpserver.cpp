#include "httpserver.h"

#include "failures.h"
#include "formdecoder.h"
#include "replywriter.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace svc {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// A connection waits for its next request, or sends nothing at all, at the cost of a socket, a
// timer and a few hundred bytes: no thread waits with it. Reading one request (its head and
// body, and the wait before it) has one deadline; API requests run on a pool of workers, so a
// slow database never holds up reading, writing, time-outs or other connections.
constexpr auto kWriteTimeout = std::chrono::seconds(10);
// A reply or download is written as long as the client takes at least this much of it in each
// write time-out: a reader slower than 2 KiB/s is dropped, however long the reply, instead of
// holding its socket and the system's buffers for hours.
constexpr uint64_t kMinWriteBytes = 2048 * 10;
// After a refusal the rest of what the client sends is read and dropped for a moment, so that
// the refusal reaches a client still sending its body instead of a reset connection.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 16u << 20;
constexpr auto kStopGrace = std::chrono::seconds(2);
// Many users behind one address (an office's NAT) stay far below this; one client holding
// thousands of sockets does not.
constexpr int kMaxPerAddress = 512;
constexpr unsigned kHeaderLimit = 32 * 1024;
constexpr size_t kFileChunk = 64 * 1024;
constexpr size_t kTrimAfterCloses = 256;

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
        return kTextType;
    if (ext == ".json")
        return kJsonType;
    return "application/octet-stream";
}

std::string envelopeOf(Failure f) { return failureEnvelope(failureRet(f), failureMessage(f)); }

// The path of a request target: the part before '?', %XX decoded.
std::string targetPath(std::string_view target)
{
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 && hexValue(target[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
            i += 2;
        } else {
            out += target[i];
        }
    }
    return out;
}

// What a Range header asks of a file of `size` bytes. More than one range is answered with the
// whole file: a list of ranges may name the same bytes over and over and so ask for a reply many
// times the file's size. A header that does not read is ignored.
enum class RangeAnswer { Whole, Part, Unsatisfiable };

RangeAnswer readRange(std::string_view h, uint64_t size, uint64_t& offset, uint64_t& length)
{
    offset = 0;
    length = size;
    if (h.empty())
        return RangeAnswer::Whole;
    if (h.substr(0, 6) != "bytes=" || h.find(',') != std::string_view::npos)
        return RangeAnswer::Whole;
    h.remove_prefix(6);
    const size_t dash = h.find('-');
    if (dash == std::string_view::npos)
        return RangeAnswer::Whole;
    auto number = [](std::string_view s, uint64_t& out) {
        if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        out = std::stoull(std::string(s));
        return true;
    };
    const std::string_view first = h.substr(0, dash), last = h.substr(dash + 1);
    uint64_t a = 0, b = 0;
    if (first.empty()) {
        if (!number(last, b))
            return RangeAnswer::Whole;
        if (b == 0 || size == 0)
            return RangeAnswer::Unsatisfiable;
        b = std::min(b, size);
        offset = size - b;
        length = b;
        return RangeAnswer::Part;
    }
    if (!number(first, a))
        return RangeAnswer::Whole;
    if (last.empty())
        b = size == 0 ? 0 : size - 1;
    else if (!number(last, b) || b < a)
        return RangeAnswer::Whole;
    if (a >= size)
        return RangeAnswer::Unsatisfiable;
    b = std::min(b, size - 1);
    offset = a;
    length = b - a + 1;
    return RangeAnswer::Part;
}

// Lets the service hold as many sockets as the system allows this process.
size_t raiseOpenFileLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 1024;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
        ::getrlimit(RLIMIT_NOFILE, &lim);
    }
    const rlim_t usable = std::min<rlim_t>(lim.rlim_cur, 1u << 20);
    return usable > 256 ? static_cast<size_t>(usable - 128) : 128;
}

class Connection {
public:
    virtual ~Connection() = default;
    virtual void start() = 0;
    // On the connection's loop: stopping has begun.
    virtual void stopping() = 0;
    virtual void closeNow() = 0;
    virtual net::any_io_executor executor() = 0;
};

} // namespace

struct HttpServer::Impl {
    Impl(Service& s, const ServerOptions& o)
        : service(s), opt(o), workers(static_cast<size_t>(o.workers)), costly(static_cast<size_t>(o.workers))
    {
        for (int i = 1; i < o.ioThreads; ++i) {
            more.push_back(std::make_unique<net::io_context>(1));
            busy.emplace_back(more.back()->get_executor());
        }
    }

    Service& service;
    const ServerOptions& opt;
    // Each reading thread runs its own loop over its own connections, as one event loop per
    // process does: whoever is woken for a connection's data also runs its handlers, with no
    // hand-off between threads and no lock around a shared queue. `ioc` (the first thread's)
    // also accepts and keeps the server's own timers.
    net::io_context ioc{1};
    std::vector<std::unique_ptr<net::io_context>> more;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> busy;  // until stopping
    size_t nextLoop = 0;
    tcp::acceptor acceptor{ioc};
    std::optional<ssl::context> tls;
    net::thread_pool workers;  // sign-in, writes, light reads
    net::thread_pool costly;   // statistics, searches, counts (Service::handleCostly)
    net::steady_timer retryAccept{ioc};
    net::steady_timer grace{ioc};
    size_t maxConnections = 1024;

    std::mutex m;
    std::unordered_map<std::string, int> perAddress;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> open;
    bool stopping = false;
    size_t closedSinceTrim = 0;
    bool trimming = false;

    void accept();
    void admit(tcp::socket sock);
    void forget(Connection* c, const std::string& addr);
    void beginStop();
    bool isStopping()
    {
        std::lock_guard lock(m);
        return stopping;
    }
};

namespace {

template <bool Tls>
class Session final : public Connection, public std::enable_shared_from_this<Session<Tls>> {
    using Stream = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    Session(HttpServer::Impl& server, std::string addr, bool trusted, tcp::socket&& sock)
        : srv_(server), addr_(std::move(addr)), peerTrusted_(trusted), loop_(sock.get_executor()),
          pending_(std::move(sock)), watchdog_(loop_)
    {
        if constexpr (!Tls)
            stream_.emplace(std::move(pending_));
    }

    ~Session() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        srv_.forget(this, addr_);
    }

    void start() override
    {
        if constexpr (Tls) {
            // The TLS state (tens of kilobytes) is made when the client's first bytes come: a
            // connection that sends nothing costs what a plain one costs.
            deadline_ = Clock::now() + srv_.opt.requestDeadline;
            expireAt(deadline_);
            waiting_ = true;
            pending_.async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](beast::error_code ec) {
                self->waiting_ = false;
                // Readable with nothing to read: the client closed without a word.
                beast::error_code aec;
                if (ec || self->closed_ || self->stopping_ || self->pending_.available(aec) == 0 || aec)
                    return self->closeNow();
                self->stream_.emplace(std::move(self->pending_), *self->srv_.tls);
                self->stream_->async_handshake(ssl::stream_base::server,
                                               [self](beast::error_code hec) {
                                                   if (hec)
                                                       self->closeNow();
                                                   else
                                                       self->readRequest();
                                               });
            });
        } else {
            readRequest();
        }
    }

    void stopping() override
    {
        stopping_ = true;
        if (waiting_)
            closeNow();
    }

    void closeNow() override
    {
        if (closed_)
            return;
        closed_ = true;
        beast::error_code ec;
        if (stream_) {
            lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
            lowest().close();
        } else {
            pending_.shutdown(tcp::socket::shutdown_both, ec);
            pending_.close(ec);
        }
        watchdog_.cancel();
    }

    net::any_io_executor executor() override { return loop_; }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(*stream_); }

    // Closes the connection at `due` unless a later call moves that time. One timer per connection
    // is armed at most once per time-out period: moving the time costs nothing per request, where
    // a time-out on each read and write would set and cancel a timer twice a request.
    void expireAt(Clock::time_point due)
    {
        due_ = due;
        if (watching_ && watchdog_.expiry() <= due)
            return;  // wakes early enough, then waits on for what is left
        watching_ = true;
        watchdog_.expires_at(due);  // a later wait still pending ends as cancelled
        watchdog_.async_wait([self = this->shared_from_this(), round = ++watchRound_](beast::error_code) {
            if (round != self->watchRound_ || self->closed_)
                return;
            self->watching_ = false;
            if (Clock::now() >= self->due_ && !self->writesKeptPace()) {
                // What is still unsent is dropped with the connection, not left to the system to
                // trickle out to a reader that does not read.
                if (self->writing_ && self->stream_) {
                    beast::error_code lec;
                    self->lowest().socket().set_option(net::socket_base::linger(true, 0), lec);
                }
                self->closeNow();
            }
            else
                self->expireAt(self->due_);
        });
    }
    void expireAfter(Clock::duration d) { expireAt(Clock::now() + d); }

    // Writing begins (a reply, a download): the write time-out starts, unless writing is under way
    // already, whose time-out then runs on (writesKeptPace() restarts it).
    void watchWrites()
    {
        if (writing_)
            return;
        writing_ = true;
        takenMark_ = taken();
        expireAfter(kWriteTimeout);
    }

    // At the write time-out: true, with the time-out restarted, when the client took enough since
    // the last one.
    bool writesKeptPace()
    {
        if (!writing_)
            return false;
        const uint64_t now = taken();
        if (now - takenMark_ < kMinWriteBytes)
            return false;
        takenMark_ = now;
        due_ = Clock::now() + kWriteTimeout;
        return true;
    }

    // What the client has taken of what was written: the bytes its side acknowledged, or, where
    // the system does not tell, the writes completed.
    uint64_t taken()
    {
        // The system's record is longer than the C library's; the count follows its known part.
        struct {
            tcp_info known;
            uint64_t pacingRate, maxPacingRate, bytesAcked;
        } info{};
        socklen_t length = sizeof info;
        if (stream_ && ::getsockopt(lowest().socket().native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0
            && length >= sizeof info)
            return info.bytesAcked;
        return written_;
    }

    void readRequest()
    {
        writing_ = false;
        if (closed_)
            return;
        if (stopping_) {
            closeNow();
            return;
        }
        // Nothing of the next request has come yet: stopping may close the connection at once.
        waiting_ = buffer_.size() == 0;
        if (waiting_ && buffer_.capacity() > 16 * 1024)
            buffer_.shrink_to_fit();
        deadline_ = Clock::now() + srv_.opt.requestDeadline;
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(srv_.service.settings().bodyLimitBytes);
        expireAt(deadline_);
        http::async_read_header(*stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec)
    {
        waiting_ = false;
        if (ec)
            return readFailed(ec);
        const auto& req = parser_->get();
        // Two lengths, or a length beside a transfer coding, leave the body's end (and so where
        // the next request starts) to whoever reads it: refused.
        const auto lengths = req.count(http::field::content_length);
        if (lengths > 1 || (lengths == 1 && req.count(http::field::transfer_encoding) > 0))
            return refuse("ambiguous body length");
        // A request's body ends where its final transfer coding, chunked, says; with any other
        // coding last nothing says where it ends, and the bytes after would be read as the next
        // request.
        if (req.count(http::field::transfer_encoding) > 0 && !parser_->chunked())
            return refuse("transfer coding not chunked");
        const bool expectsContinue = beast::iequals(req[http::field::expect], "100-continue");
        if (expectsContinue && !parser_->is_done()) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            watchWrites();
            net::async_write(*stream_, net::buffer(kContinue, sizeof(kContinue) - 1),
                             [self = this->shared_from_this()](beast::error_code wec, size_t) {
                                 self->writing_ = false;
                                 if (wec)
                                     self->closeNow();
                                 else
                                     self->readBody();
                             });
            return;
        }
        readBody();
    }

    void readBody()
    {
        if (parser_->is_done())
            return dispatch();
        expireAt(deadline_);
        http::async_read(*stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                self->readFailed(ec);
            else
                self->dispatch();
        });
    }

    void readFailed(beast::error_code ec)
    {
        if (ec == http::error::body_limit) {
            // A declared length over the limit is refused as soon as the head has come; a body
            // without one, as soon as it passes the limit.
            return reply(200, envelopeOf(Failure::TooLarge), kJsonType, true);
        }
        if (ec == http::error::partial_message)
            return refuse("incomplete request");
        if (ec.category() == http::make_error_code(http::error::bad_method).category()
            && ec != http::error::end_of_stream)
            return refuse("bad request");
        closeNow();
    }

    // A request that cannot be read is answered once and its connection closed: nothing after it
    // on the connection is read as a request.
    void refuse(const char* why) { reply(400, why, kTextType, true); }

    void dispatch()
    {
        // The request has come whole within its deadline: its answer is waited for however long
        // it waits for a worker and its storage. Closing the connection now would drop the answer
        // of a request that still runs, and a client that then sends it again would run it twice.
        expireAt(Clock::time_point::max());
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        const std::string path = targetPath(std::string_view(req.target().data(), req.target().size()));
        const auto verb = req.method();
        if (verb == http::verb::post && path == srv_.opt.apiPath) {
            std::string client = clientOf(req);
            auto body = std::make_shared<const std::string>(std::move(req.body()));
            parser_.reset();
            // A light read is answered here: a hand-off to a worker and back would cost two
            // thread wake-ups, more than the read itself.
            Service::Outcome first = srv_.service.handleLight(*body, client);
            if (first.reply)
                return reply(200, std::move(*first.reply), kJsonType, !keepAlive_);
            return runOnWorker(std::move(body), std::move(client), first.costly, std::nullopt);
        }
        const bool isStatic = path.rfind("/down/", 0) == 0 || path.rfind("/mobimg/", 0) == 0;
        if ((verb == http::verb::get || verb == http::verb::head) && isStatic) {
            serveFile(path, verb == http::verb::head, std::string(req[http::field::range]));
            return;
        }
        parser_.reset();
        reply(200, envelopeOf(Failure::BadMethod), kJsonType, !keepAlive_);
    }

    // Costly work runs on workers of its own, so that sign-in and light reads always find one
    // free; a request found costly on the others is handed on. The loop is kept running (tracked
    // work) until the answer is back, also while a request waits its account's turn.
    void runOnWorker(std::shared_ptr<const std::string> body, std::string client, bool costly,
                     std::optional<int64_t> turnOf)
    {
        net::any_io_executor loop = net::prefer(loop_, net::execution::outstanding_work.tracked);
        auto run = [self = this->shared_from_this(), body = std::move(body), client = std::move(client), costly,
                    turnOf, loop]() mutable {
            std::optional<std::string> out;
            if (!costly) {
                Service::Outcome o = self->srv_.service.handlePlain(*body, client);
                if (!o.reply)
                    return self->runOnWorker(std::move(body), std::move(client), true, std::nullopt);
                out = std::move(o.reply);
            } else {
                const Service::Resume resume = [self, body, client](int64_t turn) {
                    self->runOnWorker(body, client, true, turn);
                };
                out = self->srv_.service.handleCostly(*body, client, resume, turnOf);
                if (!out)
                    return;  // its turn comes through `resume`
            }
            body.reset();
            net::post(loop, [self, out = std::move(*out)]() mutable {
                self->reply(200, std::move(out), kJsonType, !self->keepAlive_);
            });
        };
        if (costly)
            net::post(srv_.costly, std::move(run));
        else
            net::post(srv_.workers, std::move(run));
    }

    // The address the request's limits count: the peer, or the client a trusted front names.
    std::string clientOf(const http::request<http::string_body>& req) const
    {
        if (!peerTrusted_)
            return addr_;
        std::string forwarded;
        for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
            if (!forwarded.empty())
                forwarded += ',';
            forwarded.append(it->value().data(), it->value().size());
        }
        return clientAddress(addr_, forwarded, srv_.opt.trustedProxies);
    }

    void reply(unsigned status, std::string body, const char* type, bool close)
    {
        if (closed_)
            return;
        parser_.reset();
        close = close || stopping_;
        res_ = {};
        res_.version(11);
        res_.result(status);
        res_.set(http::field::content_type, type);
        res_.body() = std::move(body);
        res_.keep_alive(!close);
        res_.prepare_payload();
        writeReply(close);
    }

    // Sends res_; then reads the next request, or closes.
    void writeReply(bool close)
    {
        watchWrites();
        http::async_write(*stream_, res_, [self = this->shared_from_this(), close](beast::error_code ec, size_t n) {
            self->written_ += n;
            self->res_ = {};
            if (ec)
                self->closeNow();
            else if (close)
                self->lingerAndClose();
            else
                self->readRequest();
        });
    }

    void serveFile(const std::string& path, bool headOnly, const std::string& range)
    {
        parser_.reset();
        const std::string file = staticFilePath(srv_.opt.staticDir, path);
        const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return reply(404, "not found", kTextType, !keepAlive_);
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        uint64_t offset = 0, length = size;
        const RangeAnswer answer = readRange(range, size, offset, length);
        head_ = {};
        head_.version(11);
        head_.keep_alive(keepAlive_ && !stopping_);
        head_.set(http::field::accept_ranges, "bytes");
        if (answer == RangeAnswer::Unsatisfiable) {
            ::close(fd);
            head_.result(http::status::range_not_satisfiable);
            head_.set(http::field::content_range, "bytes */" + std::to_string(size));
            head_.content_length(0);
            length = 0;
        } else {
            fd_ = fd;
            head_.result(answer == RangeAnswer::Part ? http::status::partial_content : http::status::ok);
            head_.set(http::field::content_type, contentTypeOf(file));
            if (answer == RangeAnswer::Part)
                head_.set(http::field::content_range, "bytes " + std::to_string(offset) + "-"
                                                          + std::to_string(offset + length - 1) + "/"
                                                          + std::to_string(size));
            head_.content_length(length);
        }
        fileOffset_ = offset;
        fileLeft_ = headOnly ? 0 : length;
        // A small file leaves with its head in one write.
        if (fd_ >= 0 && fileLeft_ > 0 && fileLeft_ <= kFileChunk) {
            res_ = {};
            res_.base() = head_.base();
            res_.body().resize(static_cast<size_t>(fileLeft_));
            const ssize_t n = ::pread(fd_, res_.body().data(), res_.body().size(), static_cast<off_t>(fileOffset_));
            ::close(fd_);
            fd_ = -1;
            if (n != static_cast<ssize_t>(res_.body().size()))
                return closeNow();
            const bool close = !head_.keep_alive();
            head_ = {};
            fileLeft_ = 0;
            return writeReply(close);
        }
        watchWrites();
        http::async_write(*stream_, head_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                self->closeNow();
            else
                self->sendFile();
        });
    }

    // The file goes out from disk a piece at a time.
    void sendFile()
    {
        if (fileLeft_ == 0) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            chunk_.reset();
            const bool close = !head_.keep_alive();
            head_ = {};
            if (close)
                lingerAndClose();
            else
                readRequest();
            return;
        }
        if (!chunk_)
            chunk_ = std::make_unique<char[]>(kFileChunk);
        const ssize_t n = ::pread(fd_, chunk_.get(), static_cast<size_t>(std::min<uint64_t>(fileLeft_, kFileChunk)),
                                  static_cast<off_t>(fileOffset_));
        if (n <= 0)
            return closeNow();
        watchWrites();
        net::async_write(*stream_, net::buffer(chunk_.get(), static_cast<size_t>(n)),
                         [self = this->shared_from_this()](beast::error_code ec, size_t sent) {
                             if (ec)
                                 return self->closeNow();
                             self->written_ += sent;
                             self->fileOffset_ += sent;
                             self->fileLeft_ -= sent;
                             self->sendFile();
                         });
    }

    void lingerAndClose()
    {
        writing_ = false;
        if (closed_)
            return;
        expireAfter(kLingerTime);
        if constexpr (Tls) {
            stream_->async_shutdown([self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
        } else {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            drain();
        }
    }

    void drain()
    {
        if (!drainBuffer_)
            drainBuffer_ = std::make_unique<char[]>(4096);
        lowest().async_read_some(net::buffer(drainBuffer_.get(), 4096),
                                 [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                     self->drained_ += n;
                                     if (ec || self->drained_ > kLingerBytes)
                                         self->closeNow();
                                     else
                                         self->drain();
                                 });
    }

    HttpServer::Impl& srv_;
    const std::string addr_;
    const bool peerTrusted_;
    const net::any_io_executor loop_;
    tcp::socket pending_;           // until the stream is made
    std::optional<Stream> stream_;
    net::steady_timer watchdog_;
    Clock::time_point due_{};
    unsigned watchRound_ = 0;
    bool watching_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    http::response<http::empty_body> head_;
    Clock::time_point deadline_;
    bool keepAlive_ = true;
    bool writing_ = false;
    uint64_t written_ = 0, takenMark_ = 0;
    bool waiting_ = false;
    bool stopping_ = false;
    bool closed_ = false;
    int fd_ = -1;
    uint64_t fileOffset_ = 0, fileLeft_ = 0;
    std::unique_ptr<char[]> chunk_;
    std::unique_ptr<char[]> drainBuffer_;
    size_t drained_ = 0;
};

} // namespace

void HttpServer::Impl::accept()
{
    // New connections go to the loops in turn.
    net::io_context& loop = nextLoop % (more.size() + 1) == 0 ? ioc : *more[nextLoop % (more.size() + 1) - 1];
    ++nextLoop;
    acceptor.async_accept(loop, [this](beast::error_code ec, tcp::socket sock) {
        if (!acceptor.is_open() || ec == net::error::operation_aborted)
            return;
        if (ec) {
            // Out of file descriptors, say: try again shortly rather than spin.
            retryAccept.expires_after(std::chrono::milliseconds(50));
            retryAccept.async_wait([this](beast::error_code wec) {
                if (!wec)
                    accept();
            });
            return;
        }
        admit(std::move(sock));
        accept();
    });
}

void HttpServer::Impl::admit(tcp::socket sock)
{
    beast::error_code ec;
    const auto peer = sock.remote_endpoint(ec);
    if (ec)
        return;
    const auto ip = IpAddress::parse(peer.address().to_string());
    const std::string addr = ip ? ip->text() : peer.address().to_string();
    // A front carries many clients' connections: its own count is its business.
    const bool trusted = ip && opt.trustedProxies.contains(*ip);
    {
        std::lock_guard lock(m);
        int& mine = perAddress[addr];
        if (stopping || (mine >= kMaxPerAddress && !trusted) || open.size() >= maxConnections) {
            if (mine == 0)
                perAddress.erase(addr);
            if (!tls && !stopping) {
                static const char kFull[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                sock.non_blocking(true, ec);
                sock.send(net::buffer(kFull, sizeof(kFull) - 1), 0, ec);
            }
            sock.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        ++mine;
    }
    sock.set_option(tcp::no_delay(true), ec);
    std::shared_ptr<Connection> conn;
    if (tls) {
        auto s = std::make_shared<Session<true>>(*this, addr, trusted, std::move(sock));
        conn = s;
        std::lock_guard lock(m);
        open[s.get()] = s;
    } else {
        auto s = std::make_shared<Session<false>>(*this, addr, trusted, std::move(sock));
        conn = s;
        std::lock_guard lock(m);
        open[s.get()] = s;
    }
    net::dispatch(conn->executor(), [conn] { conn->start(); });
}

void HttpServer::Impl::forget(Connection* c, const std::string& addr)
{
    std::lock_guard lock(m);
    open.erase(c);
    auto it = perAddress.find(addr);
    if (it != perAddress.end() && --it->second <= 0)
        perAddress.erase(it);
    // Thousands of connections closing leave their memory in the allocator's free lists, where
    // the system cannot have it back; a worker hands it back now and then.
    if (++closedSinceTrim >= kTrimAfterCloses && !trimming) {
        closedSinceTrim = 0;
        trimming = true;
        net::post(workers, [this] {
            ::malloc_trim(0);
            std::lock_guard again(m);
            trimming = false;
        });
    }
    if (stopping && open.empty())
        net::post(ioc, [this] { grace.cancel(); });
}

void HttpServer::Impl::beginStop()
{
    std::vector<std::shared_ptr<Connection>> now;
    {
        std::lock_guard lock(m);
        if (stopping)
            return;
        stopping = true;
        for (auto& [raw, weak] : open)
            if (auto c = weak.lock())
                now.push_back(std::move(c));
    }
    beast::error_code ec;
    acceptor.close(ec);
    retryAccept.cancel();
    for (auto& c : now)
        net::post(c->executor(), [c] { c->stopping(); });
    // Each loop ends when its connections have.
    for (auto& b : busy)
        b.reset();
    if (now.empty())
        return;
    grace.expires_after(kStopGrace);
    grace.async_wait([this](beast::error_code) {
        std::vector<std::shared_ptr<Connection>> left;
        {
            std::lock_guard lock(m);
            for (auto& [raw, weak] : open)
                if (auto c = weak.lock())
                    left.push_back(std::move(c));
        }
        for (auto& c : left)
            net::post(c->executor(), [c] { c->closeNow(); });
    });
}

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

namespace {

// The cores this process may run on (a CPU set or container may allow fewer than the machine has).
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ServerOptions withThreads(ServerOptions o)
{
    const int cores = usableCores();
    if (o.ioThreads <= 0)
        o.ioThreads = std::clamp(cores, 2, 16);
    if (o.workers <= 0)
        o.workers = std::clamp(cores, 4, 32);
    return o;
}

} // namespace

HttpServer::HttpServer(Service& service, ServerOptions options) : opt_(withThreads(std::move(options)))
{
    impl_ = std::make_unique<Impl>(service, opt_);
}

HttpServer::~HttpServer()
{
    if (impl_) {
        impl_->workers.join();
        impl_->costly.join();
    }
}

bool HttpServer::bind()
{
    Impl& s = *impl_;
    if (!opt_.certPath.empty() || !opt_.keyPath.empty()) {
        s.tls.emplace(ssl::context::tls_server);
        auto& ctx = *s.tls;
        ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                        | ssl::context::no_compression);
        SSL_CTX_set_options(ctx.native_handle(), SSL_OP_NO_RENEGOTIATION);
        // An idle connection keeps no read or write buffers; the session cache stays small.
        SSL_CTX_set_mode(ctx.native_handle(), SSL_MODE_RELEASE_BUFFERS);
        SSL_CTX_sess_set_cache_size(ctx.native_handle(), 1024);
        beast::error_code ec;
        ctx.use_certificate_chain_file(opt_.certPath, ec);
        if (!ec)
            ctx.use_private_key_file(opt_.keyPath, ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(ctx.native_handle()) != 1) {
            error_ = "cannot use the certificate or key";
            return false;
        }
    }
    s.maxConnections = raiseOpenFileLimit();
    beast::error_code ec;
    const auto address = net::ip::make_address(opt_.host, ec);
    if (!ec) {
        const tcp::endpoint ep(address, static_cast<unsigned short>(opt_.port));
        s.acceptor.open(ep.protocol(), ec);
        if (!ec)
            s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec)
            s.acceptor.bind(ep, ec);
        if (!ec)
            s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        error_ = "cannot listen on " + opt_.host + ":" + std::to_string(opt_.port);
        beast::error_code ignored;
        s.acceptor.close(ignored);
        return false;
    }
    port_ = s.acceptor.local_endpoint().port();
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
    Impl& s = *impl_;
    if (stopRequested_ || !s.acceptor.is_open())
        return !!stopRequested_;
    s.accept();
    auto serve = [](net::io_context& loop) {
        for (;;) {
            try {
                loop.run();
                return;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "velmora-service: %s\n", e.what());
            }
        }
    };
    std::vector<std::thread> threads;
    for (auto& loop : s.more)
        threads.emplace_back(serve, std::ref(*loop));
    serve(s.ioc);
    for (auto& t : threads)
        t.join();
    s.workers.join();
    s.costly.join();
    return true;
}

void HttpServer::stop()
{
    // Before run() the flag is enough (run() returns at once); after, the serving threads close
    // the listening socket and the connections.
    stopRequested_ = true;
    net::post(impl_->ioc, [s = impl_.get()] { s->beginStop(); });
}

} // namespace svc
