#pragma once
// Counts events per key (a client address, a login) in a sliding window, in memory.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace svc {

class RateLimiter {
public:
    // Events of `key` within the last `window` seconds.
    int count(const std::string& key, int64_t window, int64_t now);
    void add(const std::string& key, int64_t now);
    // Records one event unless `limit` events already fall in the window; false then.
    bool allow(const std::string& key, int limit, int64_t window, int64_t now);

private:
    void prune(std::deque<int64_t>& q, int64_t window, int64_t now);
    void sweep(int64_t now);

    std::mutex m_;
    std::unordered_map<std::string, std::deque<int64_t>> hits_;
    int64_t lastSweep_ = 0;
    // Longest window any caller uses; older events are dropped in the sweep.
    static constexpr int64_t kLongestWindow = 24 * 3600;
};

} // namespace svc
