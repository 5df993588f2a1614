#pragma once
// Costly work (statistics, searches, counts over many documents) shared fairly between accounts:
// each account runs at most a few such requests at once, and the rest of its requests wait
// their turn without holding a thread, so that one account's many connections never take every
// thread that other accounts' costly work would run on.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace svc {

class FairShare {
public:
    // `running`: an account's requests at once; `waiting`: how many more may wait their turn.
    FairShare(int running, int waiting) : running_(running), waiting_(waiting) {}

    enum class Entry {
        Run,    // the slot is the caller's until leave()
        Queued, // `resume` is called once a slot is handed over; the slot is then its own
        Full,   // neither: the account has its share running and waiting
    };
    // `resume` runs on the thread that calls leave(), so it must only hand the request on.
    Entry enter(int64_t account, std::function<void()> resume);
    // Ends a slot: it goes to the account's next waiting request, if any.
    void leave(int64_t account);


private:
    struct Account {
        int running = 0;
        std::deque<std::function<void()>> queue;
    };
    const int running_;
    const int waiting_;
    std::mutex m_;
    std::unordered_map<int64_t, Account> accounts_;
};

} // namespace svc
