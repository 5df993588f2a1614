#include "requestlog.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace svc {

namespace {
// A batch this large leaves at once, from the thread that filled it.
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

void RequestLog::append(const char* line, size_t length)
{
    Batch& b = mine();
    std::lock_guard lock(b.m);
    b.text.append(line, length);
    if (b.text.size() >= kBatchBytes)
        write(b.text);
}

void RequestLog::write(std::string& text)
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
    text.clear();
}

void RequestLog::flush()
{
    std::vector<Batch*> all;
    {
        std::lock_guard lock(m_);
        for (auto& b : batches_)
            all.push_back(b.get());
    }
    for (Batch* b : all) {
        std::lock_guard lock(b->m);
        if (!b->text.empty())
            write(b->text);
    }
}

void RequestLog::flushing()
{
    std::unique_lock lock(m_);
    while (!stop_) {
        wake_.wait_for(lock, kFlushInterval);
        lock.unlock();
        flush();
        lock.lock();
    }
}

} // namespace svc
