#include "httpserver.h"

#include <cstdlib>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

} // namespace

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
    if (!opt_.certPath.empty() || !opt_.keyPath.empty())
        server_ = std::make_unique<httplib::SSLServer>(opt_.certPath.c_str(), opt_.keyPath.c_str());
    else
        server_ = std::make_unique<httplib::Server>();
    // Sign-ins hold a worker for a password hash; enough workers keep cheap calls flowing meanwhile.
    const unsigned workers = std::max(16u, 4 * std::thread::hardware_concurrency());
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server_->set_payload_max_length(service_.settings().bodyLimitBytes);
    // An idle kept-alive connection holds its worker, and stopping waits for every worker.
    server_->set_keep_alive_timeout(1);
    // Replies go out as header and body writes; without this the second waits for the peer's
    // delayed acknowledgement (~40 ms a request).
    server_->set_tcp_nodelay(true);
    // A new connection every few requests overflows the library's short listen queue under load
    // (dropped SYNs cost a client 1-3 s): let a busy client keep its connection.
    server_->set_keep_alive_max_count(1000);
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
        std::ifstream in(file, std::ios::binary);
        if (file.empty() || !in) {
            res.status = 404;
            res.set_content("not found", "text/plain; charset=utf-8");
            return;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        res.status = 200;
        res.set_content(std::move(bytes), contentTypeOf(file));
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
    if (!server_->is_valid()) {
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
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace svc
