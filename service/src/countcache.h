#pragma once
// Counts and totals of document lists, keyed by query, bound values and the module's generation
// (kept in the database, so a count made at one generation holds until anyone writes the
// module's documents). A count not yet known is made by the first request that asks; requests
// asking for the same one meanwhile wait for it instead of counting the same rows side by side.
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace svc {

// Thrown instead of counting, or waiting for another request's count, on a thread that may not
// (countsRefusedHere()); nothing has been written. The request goes to a thread that may.
struct CountRefused {};

// True on the threads that serve connections and on the workers kept for sign-in and light reads:
// a count over many documents runs elsewhere, a few at a time per account.
inline bool& countsRefusedHere()
{
    thread_local bool refused = false;
    return refused;
}

class CountCache {
public:
    using Count = std::pair<int64_t, double>;
    struct Claim {
        std::optional<Count> known;
        std::shared_future<Count> pending;  // valid: another request is counting
    };

    Claim claim(const std::string& key)
    {
        std::lock_guard lock(m_);
        if (auto it = counts_.find(key); it != counts_.end())
            return {it->second, {}};
        if (auto it = counting_.find(key); it != counting_.end())
            return {std::nullopt, it->second.second};
        auto promise = std::make_shared<std::promise<Count>>();
        counting_.emplace(key, std::make_pair(promise, promise->get_future().share()));
        return {};
    }

    // Ends a claim: the count (kept and handed to the waiting requests) or the failure.
    void finish(const std::string& key, const std::optional<Count>& value, std::exception_ptr failure)
    {
        std::shared_ptr<std::promise<Count>> promise;
        {
            std::lock_guard lock(m_);
            auto it = counting_.find(key);
            if (it == counting_.end())
                return;
            promise = it->second.first;
            counting_.erase(it);
            if (value) {
                if (counts_.size() >= 4096)
                    counts_.clear();
                counts_[key] = *value;
            }
        }
        if (value)
            promise->set_value(*value);
        else
            promise->set_exception(failure);
    }

    // The count of `key`: known, waited for, or made by `count` and kept.
    template <class F>
    Count get(const std::string& key, F&& count)
    {
        if (countsRefusedHere()) {
            std::lock_guard lock(m_);
            if (auto it = counts_.find(key); it != counts_.end())
                return it->second;
            throw CountRefused{};
        }
        auto c = claim(key);
        if (c.known)
            return *c.known;
        if (c.pending.valid())
            return c.pending.get();
        try {
            const Count result = count();
            finish(key, result, nullptr);
            return result;
        } catch (...) {
            finish(key, std::nullopt, std::current_exception());
            throw;
        }
    }

private:
    std::mutex m_;
    std::unordered_map<std::string, Count> counts_;
    std::unordered_map<std::string, std::pair<std::shared_ptr<std::promise<Count>>, std::shared_future<Count>>> counting_;
};

} // namespace svc
