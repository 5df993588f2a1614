#pragma once
// The one line per request that the service writes to its error output, gathered per thread and
// written a batch at a time: a request costs no write of its own and no lock that other threads
// wait on. A batch leaves when it reaches a few kilobytes, at the latest `kFlushInterval` after
// its first line, and when the log goes. Lines are whole in every write, so lines of parallel
// requests never mix.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svc {

class RequestLog {
public:
    static constexpr auto kFlushInterval = std::chrono::milliseconds(100);

    explicit RequestLog(int fd = 2);
    ~RequestLog();  // writes what is left
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // One line, ending in '\n'.
    void append(const char* line, size_t length);
    // Writes every thread's lines now.
    void flush();

private:
    struct Batch {
        std::mutex m;  // taken by its own thread, and by the flushing thread now and then
        std::string text;
    };
    Batch& mine();
    void write(std::string& text);
    void flushing();

    const int fd_;
    const uint64_t id_;
    std::mutex m_;  // batches_, started_, stop_
    std::vector<std::unique_ptr<Batch>> batches_;
    std::condition_variable wake_;
    bool started_ = false;
    bool stop_ = false;
    std::thread flusher_;
};

} // namespace svc
