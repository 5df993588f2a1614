/*
 * Keeps, per key, a queue of event times in seconds, oldest first, all under one mutex. allow()
 * trims the key's queue to the window and records the event only while under the limit; add()
 * records it without a check; count() only reads and creates no key. sweep(), called from add()
 * and allow() at most once every 600 seconds, drops events older than a day and any key left
 * empty.
 */
#include "ratelimiter.h"

namespace svc {

void RateLimiter::prune(std::deque<int64_t>& q, int64_t window, int64_t now)
{
    // An event exactly `window` seconds old is dropped: with window 60 and now 1000, a time of 940
    // goes and 941 stays, matching the strict test in count().
    while (!q.empty() && q.front() <= now - window)
        q.pop_front();
}

void RateLimiter::sweep(int64_t now)
{
    if (now - lastSweep_ < 600)
        return;
    lastSweep_ = now;
    for (auto it = hits_.begin(); it != hits_.end();) {
        prune(it->second, kLongestWindow, now);
        it = it->second.empty() ? hits_.erase(it) : std::next(it);
    }
}

int RateLimiter::count(const std::string& key, int64_t window, int64_t now)
{
    std::lock_guard lock(m_);
    auto it = hits_.find(key);
    if (it == hits_.end())
        return 0;
    int n = 0;
    for (auto t : it->second)
        n += t > now - window ? 1 : 0;
    return n;
}

void RateLimiter::add(const std::string& key, int64_t now)
{
    std::lock_guard lock(m_);
    sweep(now);
    hits_[key].push_back(now);
}

bool RateLimiter::allow(const std::string& key, int limit, int64_t window, int64_t now)
{
    std::lock_guard lock(m_);
    sweep(now);
    auto& q = hits_[key];
    prune(q, window, now);
    if (static_cast<int>(q.size()) >= limit)
        return false;
    q.push_back(now);
    return true;
}

} // namespace svc
