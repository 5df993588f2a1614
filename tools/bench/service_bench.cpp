// Load benchmark of velmora-service: N concurrent loopback clients send signed requests for a
// bounded time (or count) and the program prints requests per second and latency percentiles.
#include "common/digest.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

std::string encode(const std::string& s)
{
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
    p.emplace_back("t", std::to_string(now - 8 * 3600));
    auto sorted = p;
    auto lower = [](std::string s) {
        for (auto& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(sorted.begin(), sorted.end(), [&](auto& a, auto& b) { return lower(a.first) < lower(b.first); });
    std::string joined;
    for (auto& kv : sorted)
        joined += kv.second;
    p.emplace_back("sign", digest::md5Hex(joined));
    std::string body;
    for (auto& [k, v] : p)
        body += (body.empty() ? "" : "&") + encode(k) + "=" + encode(v);
    return body;
}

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
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return false;
    t.host = hostPort.substr(0, colon);
    t.port = std::atoi(hostPort.substr(colon + 1).c_str());
    return t.scheme == "http" && t.port > 0;
}

bool isLoopback(const std::string& host)
{
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

int retOf(const std::string& body)
{
    // Envelopes start {"ret":N
    return std::strncmp(body.c_str(), "{\"ret\":", 7) == 0 ? std::atoi(body.c_str() + 7) : -1;
}

void usage()
{
    std::fputs("usage: service_bench --url http://127.0.0.1:PORT/api [--clients 16] [--seconds 10]\n"
               "                     [--requests N] [--method login|welcome]\n",
               stderr);
}

} // namespace

int main(int argc, char** argv)
{
    std::string url, method = "login";
    int clients = 16;
    double seconds = 10;
    long maxRequests = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        else {
            usage();
            return 2;
        }
    }
    Target target;
    if (!parseUrl(url, target) || clients < 1 || clients > 512 || seconds <= 0
        || (method != "login" && method != "welcome")) {
        usage();
        return 2;
    }
    if (!isLoopback(target.host)) {
        std::fputs("service_bench only loads a service on this machine (loopback addresses)\n", stderr);
        return 2;
    }
    const std::string host = target.host == "[::1]" ? "::1" : target.host;

    // One account for the sign-ins; an existing one from an earlier run is fine.
    const std::string login = "benchuser1", password = "bench-pass";
    Params request;
    if (method == "login") {
        httplib::Client setup(host, target.port);
        setup.Post(target.path, signedBody({{"s", "wkuser.xreg"}, {"u", login}, {"p", password},
                                            {"e", "bench@example.com"}, {"qd", "pc"}, {"token", ""}}),
                   "application/x-www-form-urlencoded");
        request = {{"s", "wkuser.login"}, {"ver", "5"}, {"u", login}, {"p", digest::md5Hex(password)}};
    } else {
        request = {{"s", "site.getloginhtml"}, {"qd", "pc"}};
    }

    std::atomic<long> issued{0};
    std::atomic<long> failures{0};
    std::mutex m;
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);

    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client cli(host, target.port);
            cli.set_keep_alive(true);
            cli.set_tcp_nodelay(true);
            cli.set_read_timeout(30, 0);
            std::vector<double> mine;
            while (Clock::now() < deadline) {
                if (maxRequests > 0 && issued.fetch_add(1) >= maxRequests)
                    break;
                const std::string body = signedBody(request);
                const auto t0 = Clock::now();
                auto res = cli.Post(target.path, body, "application/x-www-form-urlencoded");
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!res || res->status != 200 || retOf(res->body) != 200)
                    failures.fetch_add(1);
            }
            std::lock_guard lock(m);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        if (latencies.empty())
            return 0.0;
        const size_t i = std::min(latencies.size() - 1, static_cast<size_t>(p / 100.0 * latencies.size()));
        return latencies[i];
    };
    std::printf("method=%s clients=%d requests=%zu failures=%ld seconds=%.2f\n", request[0].second.c_str(), clients,
                latencies.size(), failures.load(), elapsed);
    std::printf("requests/s=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", latencies.size() / elapsed, pct(50),
                pct(99), latencies.empty() ? 0.0 : latencies.back());
    return failures.load() == 0 ? 0 : 1;
}
