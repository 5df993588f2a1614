// Load benchmark of velmora-service: N concurrent keep-alive loopback clients send the same
// request for a bounded time (or count) and the program prints requests per second and latency
// percentiles. `--suite` measures, in one run and with the same client code, a static file, the
// signed module list and the one-part document list on 1,000 and on 100,000 documents, and prints
// each against the static file.
#include "common/digest.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

// Percent-encodes every byte except ASCII letters, digits and - . _ ~, with two upper-case hex
// digits: a space becomes "%20", '&' becomes "%26", and byte 0xC3 becomes "%C3".
std::string encode(const std::string& s)
{
    // Indexed by the high nibble (c >> 4) and then the low nibble (c & 15) of each escaped byte.
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Signed the client's way: values in ASCII-lower-cased name order, MD5, `sign` last.
std::string signedBody(Params p)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // `t` is the current Unix time less 28,800 seconds. It is added before sorting, so it is part
    // of the digest.
    p.emplace_back("t", std::to_string(now - 8 * 3600));
    // The sorted copy only feeds the digest; the body keeps the caller's order with `t` and then
    // `sign` at the end. std::sort is not stable, so the order of names that differ only in case
    // is unspecified.
    auto sorted = p;
    auto lower = [](std::string s) {
        for (auto& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(sorted.begin(), sorted.end(), [&](auto& a, auto& b) { return lower(a.first) < lower(b.first); });
    // Only the values are joined, with no names or separators. For {s=x, token=ab} plus t=123, the
    // sorted names s, t, token give "x123ab".
    std::string joined;
    for (auto& kv : sorted)
        joined += kv.second;
    // `sign` is appended after the digest is taken, so it never covers itself.
    p.emplace_back("sign", digest::md5Hex(joined));
    std::string body;
    for (auto& [k, v] : p)
        body += (body.empty() ? "" : "&") + encode(k) + "=" + encode(v);
    return body;
}

// The parts of an http URL as parseUrl splits them; the path always starts with '/'.
struct Target {
    std::string scheme, host, path;
    int port = 0;
};

bool parseUrl(const std::string& url, Target& t)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    t.scheme = url.substr(0, schemeEnd);
    const auto rest = url.substr(schemeEnd + 3);
    const auto slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    t.path = slash == std::string::npos ? "/" : rest.substr(slash);
    // The last colon is used, so "[::1]:9000" splits into host "[::1]" and port 9000.
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return false;
    t.host = hostPort.substr(0, colon);
    t.port = std::atoi(hostPort.substr(colon + 1).c_str());
    return t.scheme == "http" && t.port > 0;
}

// A pure string check with no name resolution: "localhost", "[::1]", or any host that starts with
// "127.".
bool isLoopback(const std::string& host)
{
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// -1 unless the body begins exactly with {"ret": and no leading space; {"ret":200,...} gives 200.
int retOf(const std::string& body)
{
    // Envelopes start {"ret":N
    return std::strncmp(body.c_str(), "{\"ret\":", 7) == 0 ? std::atoi(body.c_str() + 7) : -1;
}

// CPU time (user + system, microseconds) a process and its children have used so far: nginx's
// work is done by its worker processes. Read from /proc, so it counts every thread, those gone too.
double processCpuMicros(long pid)
{
    // Reads one /proc/<p>/stat. It returns -1 when the process is gone or the line does not parse;
    // otherwise it returns that process's own user+system time and, if asked, its parent pid.
    auto own = [](long p, long* parent) -> double {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(p) + "/stat").c_str(), "r");
        if (!f)
            return -1;
        // At most 1023 bytes are read, so the terminating zero written below always fits.
        char buf[1024] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // After the command's closing parenthesis: state, ppid, ... utime is field 14, stime 15.
        const char* rest = std::strrchr(buf, ')');
        // The last ')' is searched for, so a command name that itself contains parentheses does
        // not shift the fields.
        if (!rest)
            return -1;
        char state = 0;
        long ppid = 0;
        unsigned long long utime = 0, stime = 0;
        // rest+2 skips ") ". After state and ppid, it skips four ints (fields 5-8) and five
        // unsigned fields (9-13), then reads utime and stime.
        if (std::sscanf(rest + 2, "%c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &ppid, &utime,
                        &stime)
            != 4)
            return -1;
        if (parent)
            *parent = ppid;
        // Converts clock ticks to microseconds: 250 ticks at 100 ticks a second is 2.5 s, or
        // 2,500,000 µs.
        return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    // If the process itself cannot be read, the whole figure is -1 (unknown) and no children are
    // looked at.
    double total = own(pid, nullptr);
    if (total < 0)
        return -1;
    // Non-numeric /proc entries give atol 0 and are skipped. Only direct children listed at this
    // moment (parent == pid) are added; grandchildren are not.
    if (DIR* d = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(d)) {
            const long child = std::atol(e->d_name);
            long parent = 0;
            if (child > 0 && child != pid) {
                const double t = own(child, &parent);
                if (t > 0 && parent == pid)
                    total += t;
            }
        }
        ::closedir(d);
    }
    return total;
}

// RUSAGE_SELF covers all threads of this program, so the figure includes every client thread and
// the main thread.
double selfCpuMicros()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// The measuring client: one keep-alive connection that sends each request whole, head and body
// in one write, as the program's own HTTP stack sends a small form, and reads the reply by its
// Content-Length. The same code loads the service and the server it is compared with, so both
// receive their requests framed alike.
class LoadClient {
public:
    // No connection is made here; the first exchange connects.
    LoadClient(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~LoadClient() { drop(); }
    LoadClient(const LoadClient&) = delete;
    LoadClient& operator=(const LoadClient&) = delete;

    // The request for `path`: a GET when `form` is empty, else a POST of that form.
    std::string request(const std::string& path, const std::string& form) const
    {
        // Host carries the port too. A GET has no body headers; a POST declares the form's length
        // in bytes.
        std::string r = (form.empty() ? "GET " : "POST ") + path + " HTTP/1.1\r\nHost: " + host_ + ":"
            + std::to_string(port_) + "\r\nAccept: */*\r\nUser-Agent: service_bench\r\n";
        if (!form.empty())
            r += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size())
                + "\r\n";
        // The blank line ends the head; `form` follows it, and is empty for a GET.
        return r + "\r\n" + form;
    }

    // Sends `request` and reads its reply; false with `error` on a failure of the connection.
    bool exchange(const std::string& request, int& status, std::string& body, std::string& error)
    {
        // Connects lazily. After drop(), because of an error or "Connection: close", the next
        // exchange reconnects, and that reconnect is counted in the request's measured time.
        if (fd_ < 0 && !connectNow(error))
            return false;
        // Loops over partial sends. MSG_NOSIGNAL turns a peer that has closed into an error return
        // instead of a SIGPIPE that would end the program.
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return failed(error, "send");
            sent += static_cast<size_t>(n);
        }
        size_t headEnd;
        // in_ can already hold bytes read past the previous reply, so the search runs before any
        // new read.
        while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos)
            if (!readMore(error))
                return false;
        // The head is kept up to and including the last header line's CRLF.
        const std::string head = in_.substr(0, headEnd + 2);
        // In "HTTP/1.1 200 OK", offset 9 is the status code, so atoi gives 200. A head of 12
        // characters or fewer gives 0, which counts as a failure.
        status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        std::string lower = head;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A lower-cased copy lets header names match in any case. The leading CRLF makes the match
        // only at the start of a header line. A reply without Content-Length, such as a chunked
        // one, fails and drops the connection.
        const size_t cl = lower.find("\r\ncontent-length:");
        if (cl == std::string::npos)
            return failed(error, "reply without Content-Length");
        // 17 is the length of "\r\ncontent-length:"; strtoull skips the spaces before the number.
        const size_t length = std::strtoull(lower.c_str() + cl + 17, nullptr, 10);
        // Only the exact lower-cased text "connection: close", with one space, is recognised.
        const bool close = lower.find("\r\nconnection: close") != std::string::npos;
        // headEnd + 4 is the first body byte, so this waits until the whole body is buffered.
        while (in_.size() < headEnd + 4 + length)
            if (!readMore(error))
                return false;
        body.assign(in_, headEnd + 4, length);
        // Only this reply is removed; any bytes after it stay for the next exchange.
        in_.erase(0, headEnd + 4 + length);
        if (close)
            drop();
        return true;
    }

private:
    // Uses the first getaddrinfo result only. The host must be unbracketed ("::1", not "[::1]"),
    // which main ensures.
    bool connectNow(std::string& error)
    {
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 || !found)
            return failed(error, "address");
        fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd_ >= 0 && ::connect(fd_, found->ai_addr, found->ai_addrlen) == 0;
        ::freeaddrinfo(found);
        if (!ok)
            return failed(error, "connect");
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A receive that waits 30 s with no data fails as "receive", so a stalled server cannot
        // hang a client thread for ever.
        timeval tv{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Bytes left from an earlier connection must not be read as part of this one's replies.
        in_.clear();
        return true;
    }
    bool readMore(std::string& error)
    {
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close by the server; a negative value covers errors and the
        // receive timeout.
        if (n <= 0)
            return failed(error, n == 0 ? "closed by the server" : "receive");
        in_.append(buf, static_cast<size_t>(n));
        return true;
    }
    // Records the reason and drops the connection, so the next exchange starts afresh.
    bool failed(std::string& error, const char* what)
    {
        error = what;
        drop();
        return false;
    }
    // Safe to call twice: it closes only a valid descriptor and always leaves fd_ at -1.
    void drop()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        in_.clear();
    }

    std::string host_;
    int port_;
    int fd_ = -1;
    std::string in_;
};

// One printable line of figures; summarize builds it from a Run.
struct Result {
    std::string name;
    size_t requests = 0;
    long failures = 0;
    double perSecond = 0, p50 = 0, p99 = 0, max = 0;
    double maxAt = 0;       // seconds into the run when the slowest request began
    size_t over100ms = 0;   // requests that took longer than 100 ms
    double serverCpu = -1;  // CPU microseconds per request of the server measured (-1: not known)
    double clientCpu = 0;   // ... of this program's clients
};

// What one stretch of load gave: every request's time, and the CPU time spent meanwhile.
struct Run {
    // Unsorted here; summarize sorts a copy.
    std::vector<double> latencies;  // milliseconds
    long failures = 0;
    double elapsed = 0;             // seconds
    double serverCpu = 0;           // microseconds; -1: not known
    double clientCpu = 0;
    double maxSeen = 0, maxAt = 0;  // the slowest request, and when (seconds into the run) it began
};

// One load run: `clients` keep-alive connections, each sending `post` (a signed body) to the API
// path, or a GET of `getPath` when `post` is empty, until `seconds` have passed.
Run measure(const std::string& name, const std::string& host, int port, const std::string& apiPath,
            const std::string& post, const std::string& getPath, int clients, double seconds, long maxRequests = 0,
            long serverPid = 0)
{
    // The server's CPU time before the load, or -1 when no pid is given or /proc cannot be read.
    const double serverCpu0 = serverPid > 0 ? processCpuMicros(serverPid) : -1;
    const double clientCpu0 = selfCpuMicros();
    // A shared ticket count for the --requests cap. Tickets 0 to maxRequests-1 send a request and
    // any later ticket stops its thread. With a cap of 100 and 16 clients, exactly 100 requests go
    // out in total.
    std::atomic<long> issued{0};
    std::atomic<long> failures{0};
    std::mutex m;
    Run run;
    const auto start = Clock::now();
    // A request started before the deadline runs to completion, so a run can last longer than
    // `seconds` by up to one request's time.
    const auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Captures by reference, which is sound because every thread is joined before these locals
        // go out of scope. Each thread has its own connection.
        threads.emplace_back([&] {
            LoadClient cli(host, port);
            // Built once per thread and reused unchanged, so request building stays out of the
            // timed loop.
            const std::string request = cli.request(post.empty() ? getPath : apiPath, post);
            int status = 0;
            std::string body, error;
            std::vector<double> mine;
            double myMax = 0, myMaxAt = 0;
            while (Clock::now() < deadline) {
                if (maxRequests > 0 && issued.fetch_add(1) >= maxRequests)
                    break;
                const auto t0 = Clock::now();
                const bool ok = cli.exchange(request, status, body, error);
                // Failed exchanges are timed and counted too, including any reconnect or timeout.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (mine.back() > myMax) {
                    myMax = mine.back();
                    myMaxAt = std::chrono::duration<double>(t0 - start).count();
                }
                // A failure is a connection error, a status other than 200, or, for POSTs only, an
                // envelope whose ret is not 200. GET bodies are not inspected.
                if (!ok || status != 200 || (!post.empty() && retOf(body) != 200)) {
                    // fetch_add returns the previous count, so only the thread whose failure takes
                    // the count from 0 to 1 prints.
                    if (failures.fetch_add(1) == 0)  // the first one says what went wrong
                        std::fprintf(stderr, "%s: %s\n", name.c_str(),
                                     !ok ? error.c_str() : (std::to_string(status) + " " + body.substr(0, 200)).c_str());
                }
            }
            // Each thread merges its figures once, at the end, so the mutex is never taken per
            // request.
            std::lock_guard lock(m);
            run.latencies.insert(run.latencies.end(), mine.begin(), mine.end());
            if (myMax > run.maxSeen) {
                run.maxSeen = myMax;
                run.maxAt = myMaxAt;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Measured after every thread has joined, so it includes the last in-flight request.
    run.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double serverCpu1 = serverPid > 0 ? processCpuMicros(serverPid) : -1;
    // Unknown (-1) if either snapshot was unknown.
    run.serverCpu = serverCpu0 >= 0 && serverCpu1 >= 0 ? serverCpu1 - serverCpu0 : -1;
    // Process-wide CPU time, so thread start-up and the main thread are included.
    run.clientCpu = selfCpuMicros() - clientCpu0;
    run.failures = failures.load();
    return run;
}

// `more` added to `into`, as if measured right after it.
void add(Run& into, Run&& more)
{
    // maxAt is shifted by the time already accumulated, so this must run before elapsed grows
    // below. With into.elapsed 2.0 and more.maxAt 0.3, the result is 2.3.
    if (more.maxSeen > into.maxSeen) {
        into.maxSeen = more.maxSeen;
        into.maxAt = into.elapsed + more.maxAt;
    }
    // Adding into a default Run (elapsed 0, serverCpu 0) simply takes over `more`'s figures.
    into.latencies.insert(into.latencies.end(), more.latencies.begin(), more.latencies.end());
    into.failures += more.failures;
    into.elapsed += more.elapsed;
    // Once either part is unknown (-1), the total stays unknown.
    into.serverCpu = into.serverCpu < 0 || more.serverCpu < 0 ? -1 : into.serverCpu + more.serverCpu;
    into.clientCpu += more.clientCpu;
}

Result summarize(const std::string& name, Run run)
{
    auto& latencies = run.latencies;
    // Sorted ascending for the percentiles, the maximum and the over-100 ms count.
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        if (latencies.empty())
            return 0.0;
        // Index floor(p/100·n), capped at n-1. With 1,000 samples, p99 is element 990; with 4
        // samples, p50 is element 2, the upper of the middle two.
        const size_t i = std::min(latencies.size() - 1, static_cast<size_t>(p / 100.0 * latencies.size()));
        return latencies[i];
    };
    Result r;
    r.name = name;
    r.requests = latencies.size();
    r.failures = run.failures;
    // Failed requests are counted in the rate and the percentiles as well.
    r.perSecond = run.elapsed > 0 ? latencies.size() / run.elapsed : 0;
    r.p50 = pct(50);
    r.p99 = pct(99);
    r.max = latencies.empty() ? 0.0 : latencies.back();
    r.maxAt = run.maxAt;
    // Counts samples strictly above 100 ms; exactly 100.0 is not counted.
    r.over100ms = static_cast<size_t>(latencies.end() - std::upper_bound(latencies.begin(), latencies.end(), 100.0));
    if (!latencies.empty()) {
        if (run.serverCpu >= 0)
            r.serverCpu = run.serverCpu / static_cast<double>(latencies.size());
        r.clientCpu = run.clientCpu / static_cast<double>(latencies.size());
    }
    return r;
}

// One measured run, summarized.
Result load(const std::string& name, const std::string& host, int port, const std::string& apiPath,
            const std::string& post, const std::string& getPath, int clients, double seconds, long maxRequests = 0,
            long serverPid = 0)
{
    return summarize(name, measure(name, host, port, apiPath, post, getPath, clients, seconds, maxRequests, serverPid));
}

// staticPerSecond 0 leaves out the of_static ratio; server CPU is printed only when it is known.
void print(const Result& r, double staticPerSecond)
{
    std::printf("%-28s requests=%-8zu failures=%-4ld req/s=%-10.1f p50_ms=%-7.2f p99_ms=%-7.2f max_ms=%-8.2f",
                r.name.c_str(), r.requests, r.failures, r.perSecond, r.p50, r.p99, r.max);
    std::printf(" max_at_s=%-5.1f over_100ms=%-5zu", r.maxAt, r.over100ms);
    if (r.serverCpu >= 0)
        std::printf(" server_cpu_us=%-6.1f", r.serverCpu);
    std::printf(" client_cpu_us=%-6.1f", r.clientCpu);
    if (staticPerSecond > 0)
        std::printf(" of_static=%.3f", r.perSecond / staticPerSecond);
    std::printf("\n");
    std::fflush(stdout);
}

using Json = nlohmann::json;

// A transport failure or non-200 status gives an empty object, so callers read ret as 0. A body
// that is not JSON parses to a discarded value instead of throwing.
Json callApi(httplib::Client& cli, const std::string& path, const Params& p)
{
    auto res = cli.Post(path, signedBody(p), "application/x-www-form-urlencoded");
    if (!res || res->status != 200)
        return Json::object();
    return Json::parse(res->body, nullptr, false);
}

// A type-one module of `count` documents over the days of 2024, filled 50 a request by 4 clients;
// returns its id ("" on failure).
std::string moduleWithDocuments(const std::string& host, int port, const std::string& path, const std::string& token,
                                const std::string& seed, const std::string& title, int count)
{
    // 60 s read timeout, because the calls that create and fill modules may take longer than a
    // plain request.
    httplib::Client cli(host, port);
    cli.set_read_timeout(60, 0);
    const Json made = callApi(cli, path, {{"s", "Wmoban.insertmob"}, {"rtitle", title}, {"rclass", "bench"}, {"radmin", ""},
                                          {"rusers", ""}, {"rold", seed}, {"token", token}});
    if (made.value("ret", 0) != 200) {
        std::fprintf(stderr, "Wmoban.insertmob: %s\n", made.dump().c_str());
        return {};
    }
    // The new module's id, which every document row and later list request refers to.
    const std::string module = made["data"]["item"]["xjzb"].get<std::string>();
    // The shared cursor: each filler claims the next 50 row numbers.
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> fillers;
    // A document number holds the second and 4 random digits, so a second has 10,000 of them;
    // at most 4,000 documents a second keeps the retries on taken numbers rare.
    const auto paceStart = Clock::now();
    for (int t = 0; t < 4; ++t) {
        fillers.emplace_back([&] {
            httplib::Client c(host, port);
            c.set_keep_alive(true);
            c.set_read_timeout(60, 0);
            // Stops when the rows run out or any filler has failed.
            for (int first = next.fetch_add(50); first < count && ok; first = next.fetch_add(50)) {
                // Batch k = first/50 starts no earlier than k × 12.5 ms after paceStart. That is
                // 80 batches, or 4,000 documents, a second across all four threads; first = 1000
                // is batch 20, held until 250 ms.
                std::this_thread::sleep_until(paceStart + std::chrono::microseconds(first / 50 * 12500));
                Json rows = Json::array();
                for (int i = first; i < std::min(count, first + 50); ++i) {
                    char date[16];
                    // Month 1+i%12 and day 1+(i/12)%28 are always valid and within
                    // 2024-01-01..2024-12-28; i = 25 gives 2024-02-03.
                    std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + i % 12, 1 + (i / 12) % 28);
                    // f2 cycles through 97 customer names and f3 through 1,000 values.
                    rows.push_back({{"f1", date}, {"f2", "customer " + std::to_string(i % 97)},
                                    {"f3", std::to_string(i % 1000)}, {"fjzb", module}, {"fname", "bench"}});
                }
                const Json r = callApi(c, path, {{"s", "wdanone.danexcel"}, {"page", std::to_string(first + 50)},
                                                 {"jdata", rows.dump()}, {"token", token}});
                // exchange(false) returns true only for the first failure, so one message is
                // printed and the other fillers stop at their next loop check.
                if (r.value("ret", 0) != 200 && ok.exchange(false))
                    std::fprintf(stderr, "wdanone.danexcel: %s\n", r.dump().c_str());
            }
        });
    }
    for (auto& t : fillers)
        t.join();
    // "" if any batch failed; the module can still exist, partly filled.
    return ok ? module : std::string();
}

std::string loadAverage()
{
    // If the file cannot be opened or read, the buffer stays empty and "" is returned.
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    char buf[64] = {};
    if (f) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    // The first three figures: 1, 5 and 15 minutes.
    size_t cut = 0;
    // Finds the third space. "0.52 0.48 0.40 1/321 4567" gives "0.52 0.48 0.40"; with fewer spaces
    // the whole line is kept.
    for (int i = 0; i < 3 && cut != std::string::npos; ++i)
        cut = s.find(' ', cut + 1);
    return s.substr(0, cut);
}

// Sorts a copy. An even count averages the middle two: {1,3,2,8} gives 2.5. Empty gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Another web server serving the same small file (nginx, say), measured in every round beside
// the service; the goals are taken against it.
struct Compare {
    // port 0 means no comparison server; the service's own static file is then the reference.
    std::string host, path;
    int port = 0;
};

int suite(const std::string& host, int port, const std::string& path, const std::string& staticPath, int clients,
          double seconds, int slices, const Compare& compare, int rounds,
          const std::vector<std::pair<std::string, Target>>& also, long servicePid, long referencePid)
{
    // 60 s read timeout for the setup calls, some of which scan whole modules.
    httplib::Client cli(host, port);
    cli.set_read_timeout(60, 0);
    const std::string login = "benchsuite1", password = "bench-pass";
    // The result is ignored: an account left by an earlier run makes this fail, and signing in
    // still works.
    callApi(cli, path, {{"s", "wkuser.xreg"}, {"u", login}, {"p", password}, {"e", "bench@example.com"}, {"qd", "pc"},
                        {"token", ""}});
    // The password is sent as its MD5 hex digest.
    const Json in = callApi(cli, path, {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", digest::md5Hex(password)}});
    if (in.value("ret", 0) != 200) {
        std::fputs("cannot sign in\n", stderr);
        return 1;
    }
    const std::string token = in["data"]["token"].get<std::string>();
    // seed ends as the id of the last public template of type "one", or "" if none.
    const Json gallery = callApi(cli, path, {{"s", "Wmoban.getmobpublic"}, {"mselect", "mtitle,mclass,mjzb,mtype,murl"},
                                             {"token", token}});
    std::string seed;
    for (const auto& item : gallery["data"]["items"])
        if (item["mtype"] == "one")
            seed = item["mjzb"].get<std::string>();
    // A database an earlier run filled (run-suite.sh with BENCH_DB) keeps its modules when their
    // document counts are whole; otherwise the modules are made and filled.
    auto filled = [&](const std::string& title, int count) -> std::string {
        const Json list = callApi(cli, path, {{"s", "Wmoban.getlist"}, {"token", token}});
        for (const auto& item : list["data"]["items"]) {
            if (item.value("mtitle", "") != title)
                continue;
            const std::string id = item.value("mjzb", "");
            const Json first = callApi(cli, path, {{"s", "Wdanone.getDanfpage"}, {"page", "1"}, {"perpage", "1"},
                                                   {"sdate", "2024-01-01"}, {"edate", "2024-12-31"}, {"fjzb", id},
                                                   {"xlike", ""}, {"xkey1", ""}, {"xkey2", ""}, {"xsort", "0"},
                                                   {"xsum", "0"}, {"token", token}});
            if (first["data"].value("xnum", 0) == count)
                return id;
        }
        return {};
    };
    const auto fillStart = Clock::now();
    // Both are looked up before any filling. The timing printed below includes these lookups.
    std::string small = filled("bench 1000", 1000), large = filled("bench 100000", 100000);
    // "kept" only when both modules were reused; one reused and one filled prints the fill
    // message.
    const bool kept = !small.empty() && !large.empty();
    if (small.empty())
        small = moduleWithDocuments(host, port, path, token, seed, "bench 1000", 1000);
    if (large.empty())
        large = moduleWithDocuments(host, port, path, token, seed, "bench 100000", 100000);
    if (small.empty() || large.empty()) {
        std::fputs("cannot make the bench modules\n", stderr);
        return 1;
    }
    if (kept)
        std::printf("kept the 101,000 documents of an earlier run\n");
    else
        std::printf("filled 101,000 documents in %.1f s (50 a request, 4 clients, at most 4,000 a second)\n",
                    std::chrono::duration<double>(Clock::now() - fillStart).count());
    std::fflush(stdout);

    // Signed once: the service does not hold `t` against its clock, and the client's signing
    // cost stays out of the figures.
    auto page = [&](const std::string& module) {
        return signedBody({{"s", "Wdanone.getDanfpage"}, {"page", "1"}, {"perpage", "20"}, {"sdate", "2024-01-01"},
                           {"edate", "2024-12-31"}, {"fjzb", module}, {"xlike", ""}, {"xkey1", ""}, {"xkey2", ""},
                           {"xsort", "0"}, {"xsum", "0"}, {"token", token}});
    };
    const std::string list = signedBody({{"s", "Wmoban.getlist"}, {"token", token}});
    // A short warm-up of each, then the measured rounds. Each round measures the reference (the
    // comparison server when given, else the service's own static file) right before the
    // service's methods, so that the ratios of a round share the machine's load of that moment.
    const bool other = compare.port > 0;
    // The reference: the comparison server when given, else the service's own static file.
    const std::string refHost = other ? compare.host : host;
    const int refPort = other ? compare.port : port;
    const std::string refPath = other ? compare.path : staticPath;
    const std::string refName = other ? "reference :" + std::to_string(compare.port) + compare.path
                                      : "static file " + staticPath;
    // One-second warm-ups whose figures are discarded.
    load("warm-up", host, port, path, list, "", clients, 1.0);
    load("warm-up", refHost, refPort, path, "", refPath, clients, 1.0);
    long failures = 0;
    std::vector<double> listRatios, bigRatios, bigP99s;
    for (int round = 1; round <= rounds; ++round) {
        // The load average before the round, printed beside the one after it.
        const std::string before = loadAverage();
        // Each measure runs in `slices` stretches, taken in turn with the others', so that the
        // load the rest of the machine puts on it changes the reference and the service alike.
        struct Measure {
            std::string name, host;
            int port;
            std::string apiPath, post, getPath;
            long pid;
        };
        std::vector<Measure> measures;
        // The reference always comes first; print and the goals take their base rate from
        // results.front().
        measures.push_back({refName, refHost, refPort, path, "", refPath, other ? referencePid : servicePid});
        if (other)
            measures.push_back({"service static " + staticPath, host, port, path, "", staticPath, servicePid});
        // With a comparison server the order is 0 reference, 1 service static, 2 getlist, 3 small,
        // 4 large; without one it is 0 static, 1 getlist, 2 small, 3 large. The indexes below
        // depend on this.
        measures.push_back({"Wmoban.getlist", host, port, path, list, "", servicePid});
        measures.push_back({"getDanfpage 1,000 docs", host, port, path, page(small), "", servicePid});
        measures.push_back({"getDanfpage 100,000 docs", host, port, path, page(large), "", servicePid});
        // The same list through the other addresses (other front ends of the same database), with
        // the same clients and the same request.
        for (const auto& [url, t] : also)
            measures.push_back({"getDanfpage 100,000 docs via " + url, t.host, t.port, t.path, page(large), "", 0});
        std::vector<Run> runs(measures.size());
        // Every measure runs for seconds/slices in each turn. With 10 s and 5 turns, each measure
        // gets five 2 s stretches, and a round takes about 10 s times the number of measures.
        for (int slice = 0; slice < slices; ++slice)
            for (size_t i = 0; i < measures.size(); ++i) {
                const Measure& m = measures[i];
                // maxRequests 0: the stretches are bounded by time only.
                add(runs[i], measure(m.name, m.host, m.port, m.apiPath, m.post, m.getPath, clients, seconds / slices, 0,
                                     m.pid));
            }
        std::vector<Result> results;
        for (size_t i = 0; i < measures.size(); ++i)
            results.push_back(summarize(measures[i].name, std::move(runs[i])));
        std::printf("round %d of %d: clients=%d seconds=%.1f each in %d turns, keep-alive; load average %s before, %s"
                    " after\n",
                    round, rounds, clients, seconds, slices, before.c_str(), loadAverage().c_str());
        for (const auto& r : results) {
            print(r, results.front().perSecond);
            failures += r.failures;
        }
        // A reference with no requests at all counts as a failure, because its rate is the base of
        // every ratio.
        if (results.front().requests == 0)
            ++failures;
        const double refRate = results.front().perSecond;
        const Result& listRun = results[other ? 2 : 1];
        const Result& bigRun = results[other ? 4 : 3];
        // A reference rate of 0 records a ratio of 0, which fails the goal.
        listRatios.push_back(refRate > 0 ? listRun.perSecond / refRate : 0);
        bigRatios.push_back(refRate > 0 ? bigRun.perSecond / refRate : 0);
        bigP99s.push_back(bigRun.p99);
        std::printf("round %d: getlist/reference %.3f, getDanfpage 100,000/reference %.3f, its p99 %.2f ms\n\n", round,
                    listRatios.back(), bigRatios.back(), bigP99s.back());
        std::fflush(stdout);
    }
    // The goals, on the median of the rounds.
    const double listRatio = median(listRatios), bigRatio = median(bigRatios), bigP99 = median(bigP99s);
    struct Goal {
        const char* what;
        double value;
        const char* goal;
        bool met;
    };
    const Goal goals[] = {
        {"Wmoban.getlist req/s / reference req/s", listRatio, ">= 0.5", listRatio >= 0.5},
        {"getDanfpage 100,000 req/s / reference req/s", bigRatio, ">= 0.2", bigRatio >= 0.2},
        {"getDanfpage 100,000 p99 ms", bigP99, "< 10", bigP99 < 10.0},
        {"failed requests", static_cast<double>(failures), "0", failures == 0},
    };
    std::printf("%-46s %10s  %-8s %s   (median of %d rounds)\n", "goal", "measured", "wanted", "met", rounds);
    bool all = true;
    for (const auto& g : goals) {
        std::printf("%-46s %10.3f  %-8s %s\n", g.what, g.value, g.goal, g.met ? "yes" : "NO");
        all = all && g.met;
    }
    std::printf("%s\n", all ? "all goals met" : "goals NOT all met");
    std::fflush(stdout);
    // The exit status depends only on the failure count; the throughput and p99 goals change the
    // printed verdict alone.
    return failures == 0 ? 0 : 1;
}

void usage()
{
    std::fputs("usage: service_bench --url http://127.0.0.1:PORT/api [--clients 16] [--seconds 10]\n"
               "                     [--requests N] [--method login|welcome|getlist] [--login NAME]\n"
               "       service_bench --suite --url http://127.0.0.1:PORT/api --static-path /down/FILE\n"
               "                     [--clients 32] [--seconds 10] [--rounds 3] [--turns 5]\n"
               "                     [--compare-url http://127.0.0.1:PORT/FILE] [--also http://127.0.0.1:PORT/api ...]\n"
               "                     (a fresh database: it adds 101,000 documents)\n",
               stderr);
}

} // namespace

int main(int argc, char** argv)
{
    std::string url, method = "login", staticPath;
    std::string login = "benchuser1";  // the account of --method login and getlist
    int clients = 16;
    double seconds = 10;
    long maxRequests = 0;
    bool suiteRun = false;
    std::vector<std::string> alsoUrls;
    int rounds = 3;
    int slices = 5;
    std::string compareUrl;
    long servicePid = 0, referencePid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A missing value gives "" while i still advances; atoi("") then yields 0, for example
        // clients 0, which is rejected below.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--url")
            url = next();
        else if (a == "--clients")
            clients = std::atoi(next().c_str());
        else if (a == "--seconds")
            seconds = std::atof(next().c_str());
        else if (a == "--requests")
            maxRequests = std::atol(next().c_str());
        else if (a == "--method")
            method = next();
        else if (a == "--login")
            login = next();
        else if (a == "--suite")
            suiteRun = true;
        else if (a == "--static-path")
            staticPath = next();
        else if (a == "--also")
            alsoUrls.push_back(next());
        else if (a == "--rounds")
            rounds = std::atoi(next().c_str());
        else if (a == "--turns")
            slices = std::atoi(next().c_str());
        else if (a == "--compare-url")
            compareUrl = next();
        else if (a == "--service-pid")
            servicePid = std::atol(next().c_str());
        else if (a == "--reference-pid")
            referencePid = std::atol(next().c_str());
        else {
            // Any unknown argument stops the program with status 2.
            usage();
            return 2;
        }
    }
    Target target;
    // Clients must be 1..512 and seconds above 0. --method is checked even in suite mode, and a
    // suite needs a static path starting with '/'.
    if (!parseUrl(url, target) || clients < 1 || clients > 512 || seconds <= 0
        || (method != "login" && method != "welcome" && method != "getlist") || (suiteRun && staticPath.rfind("/", 0) != 0)) {
        usage();
        return 2;
    }
    if (!isLoopback(target.host)) {
        std::fputs("service_bench only loads a service on this machine (loopback addresses)\n", stderr);
        return 2;
    }
    // Brackets are removed for getaddrinfo and the HTTP client.
    const std::string host = target.host == "[::1]" ? "::1" : target.host;
    std::vector<std::pair<std::string, Target>> also;
    for (const auto& u : alsoUrls) {
        Target t;
        if (!parseUrl(u, t) || !isLoopback(t.host)) {
            usage();
            return 2;
        }
        if (t.host == "[::1]")
            t.host = "::1";
        also.emplace_back(u, t);
    }
    if (suiteRun) {
        Compare compare;
        if (!compareUrl.empty()) {
            Target t;
            if (!parseUrl(compareUrl, t) || !isLoopback(t.host)) {
                usage();
                return 2;
            }
            compare = {t.host == "[::1]" ? "::1" : t.host, t.path, t.port};
        }
        // Turns and rounds are raised to at least 1, so the round loop and seconds/slices stay
        // defined.
        return suite(host, target.port, target.path, staticPath, clients, seconds, std::max(1, slices), compare,
                     std::max(1, rounds), also,
                     servicePid, referencePid);
    }

    // One account for the sign-ins; an existing one from an earlier run is fine.
    const std::string password = "bench-pass";
    Params request;
    if (method == "login") {
        httplib::Client setup(host, target.port);
        // As in the suite, a failed registration of an existing account is ignored.
        setup.Post(target.path, signedBody({{"s", "wkuser.xreg"}, {"u", login}, {"p", password},
                                            {"e", "bench@example.com"}, {"qd", "pc"}, {"token", ""}}),
                   "application/x-www-form-urlencoded");
        // The measured request is the sign-in itself; each repetition sends the same body, with
        // the same t and sign.
        request = {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", digest::md5Hex(password)}};
    } else if (method == "getlist") {
        httplib::Client setup(host, target.port);
        setup.Post(target.path, signedBody({{"s", "wkuser.xreg"}, {"u", login}, {"p", password},
                                            {"e", "bench@example.com"}, {"qd", "pc"}, {"token", ""}}),
                   "application/x-www-form-urlencoded");
        // getlist needs a token, so this sign-in must succeed before loading starts.
        const Json in = callApi(setup, target.path, {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login},
                                                     {"p", digest::md5Hex(password)}});
        if (in.value("ret", 0) != 200) {
            std::fputs("cannot sign in\n", stderr);
            return 1;
        }
        request = {{"s", "Wmoban.getlist"}, {"token", in["data"]["token"].get<std::string>()}};
    } else {
        // The welcome page needs no account or token.
        request = {{"s", "site.getloginhtml"}, {"qd", "pc"}};
    }
    // Signed once; the service does not hold `t` against its clock.
    const Result r = load(request[0].second, host, target.port, target.path, signedBody(request), "", clients, seconds,
                          maxRequests, servicePid);
    // 0: there is no reference rate, so no of_static ratio is printed.
    print(r, 0);
    // Exit status 1 on any failed request.
    return r.failures == 0 ? 0 : 1;
}
