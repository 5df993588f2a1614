/*
 * Counts each account's running costly requests and keeps its extra ones as resume callbacks, all
 * under one mutex: enter runs, queues or refuses, and leave hands a slot to the oldest waiting
 * callback or frees it.
 */
#include "fairshare.h"

namespace svc {

FairShare::Entry FairShare::enter(int64_t account, std::function<void()> resume)
{
    std::lock_guard lock(m_);
    Account& a = accounts_[account];
    if (a.running < running_) {
        ++a.running;
        return Entry::Run;
    }
    // With running 2 and waiting 3, a third request queues and a sixth is refused while all five
    // are held.
    if (static_cast<int>(a.queue.size()) >= waiting_)
        return Entry::Full;
    a.queue.push_back(std::move(resume));
    return Entry::Queued;
}

void FairShare::leave(int64_t account)
{
    std::function<void()> next;
    {
        std::lock_guard lock(m_);
        auto it = accounts_.find(account);
        if (it == accounts_.end())
            return;
        Account& a = it->second;
        if (!a.queue.empty()) {
            // The slot passes on whole: nobody arriving meanwhile can take it first.
            next = std::move(a.queue.front());
            a.queue.pop_front();
        } else if (--a.running <= 0) {
            accounts_.erase(it);
        }
    }
    // The callback runs after the lock is released, so a resume that calls enter or leave does not
    // deadlock on m_.
    if (next)
        next();
}

} // namespace svc
