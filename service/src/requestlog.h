#pragma once
// The one line per request that the service writes to its error output, gathered per thread and
// written a batch at a time by the log's own thread: a request costs no write of its own and no
// lock that other threads wait on, and a stalled error output (a full pipe nobody reads) stalls
// only that thread, never a thread that serves connections. A batch leaves when it reaches a few
// kilobytes, at the latest `kFlushInterval` after its first line, and when the log goes. Lines
// are whole in every write, so lines of parallel requests never mix. While the output takes
// nothing, a thread's batch stops growing at `kMaxPending` bytes: later lines are counted, and
// the count is written in their place once the output takes lines again.
#include <atomic>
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
    static constexpr size_t kMaxPending = 1u << 20;

    explicit RequestLog(int fd = 2);
    ~RequestLog();  // writes what is left
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // One line, ending in '\n'; never waits for the output. `soon`: written without waiting
    // for the batch to fill (errors).
    void append(const char* line, size_t length, bool soon = false);
    // Writes every thread's lines now, from the calling thread.
    void flush();

private:
    struct Batch {
        std::mutex m;  // held only to add to or take `text`, never while writing
        std::string text;
        uint64_t dropped = 0;
    };
    Batch& mine();
    void write(const std::string& text);
    void flushing();
    void wakeFlusher();

    const int fd_;
    const uint64_t id_;
    std::mutex m_;  // batches_, started_, stop_
    std::vector<std::unique_ptr<Batch>> batches_;
    std::condition_variable wake_;
    std::atomic<bool> due_{false};
    bool started_ = false;
    bool stop_ = false;
    std::mutex writing_;  // one writer at a time, so that batches leave whole
    std::thread flusher_;
};

} // namespace svc
