#include "requestlog.h"

#include <cerrno>
#include <unistd.h>

namespace svc {

namespace {
// A batch this large is handed to the log's thread at once.
constexpr size_t kBatchBytes = 8 * 1024;

std::atomic<uint64_t> nextLogId{1};

// The batch this thread last used, and the log it belongs to. Logs are told apart by id, not by
// address: a later log may be made where an earlier one was.
struct ThreadBatch {
    uint64_t logId = 0;
    void* batch = nullptr;
};
thread_local ThreadBatch current;
} // namespace

RequestLog::RequestLog(int fd) : fd_(fd), id_(nextLogId++) {}

RequestLog::~RequestLog()
{
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable())
        flusher_.join();
    flush();
}

RequestLog::Batch& RequestLog::mine()
{
    if (current.logId == id_)
        return *static_cast<Batch*>(current.batch);
    std::lock_guard lock(m_);
    batches_.push_back(std::make_unique<Batch>());
    current = {id_, batches_.back().get()};
    if (!started_) {
        started_ = true;
        flusher_ = std::thread([this] { flushing(); });
    }
    return *batches_.back();
}

void RequestLog::append(const char* line, size_t length, bool soon)
{
    Batch& b = mine();
    bool full = false;
    {
        std::lock_guard lock(b.m);
        if (b.text.size() + length > kMaxPending) {
            ++b.dropped;
            return;
        }
        b.text.append(line, length);
        full = b.text.size() >= kBatchBytes;
    }
    if (full || soon)
        wakeFlusher();
}

void RequestLog::wakeFlusher()
{
    if (!due_.exchange(true))
        wake_.notify_one();
}

void RequestLog::write(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // nowhere to report a log that cannot be written
        done += static_cast<size_t>(n);
    }
}

void RequestLog::flush()
{
    std::vector<Batch*> all;
    {
        std::lock_guard lock(m_);
        for (auto& b : batches_)
            all.push_back(b.get());
    }
    std::lock_guard one(writing_);
    std::string text;
    for (Batch* b : all) {
        uint64_t dropped = 0;
        {
            std::lock_guard lock(b->m);
            text.swap(b->text);
            dropped = b->dropped;
            b->dropped = 0;
        }
        if (dropped > 0)
            text += "request log: " + std::to_string(dropped) + " lines dropped while the output took nothing\n";
        if (!text.empty())
            write(text);
        text.clear();
    }
}

void RequestLog::flushing()
{
    std::unique_lock lock(m_);
    while (!stop_) {
        wake_.wait_for(lock, kFlushInterval, [this] { return stop_ || due_.load(); });
        due_ = false;
        lock.unlock();
        flush();
        lock.lock();
    }
}

} // namespace svc
