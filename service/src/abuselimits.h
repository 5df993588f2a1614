#pragma once
// Limits that slow guessing without handing anyone a way to lock an owner out: failures are
// counted in the database per (login, address), per address and per signed-in user's password
// re-checks, never per login alone, and answered with growing delays rather than a lock.
#include "service.h"

#include <cstdint>
#include <string>

namespace svc {

struct ThrottleRule {
    const char* prefix;
    int freeFailures;        // failures before the delays start
    int64_t firstDelay;      // seconds after the last failure, doubled with every further one
    int64_t maxDelay;
    int64_t forgetAfter;     // a count without a failure for this long starts again
};

extern const ThrottleRule kSignInPair;       // one login at one address
extern const ThrottleRule kSignInAddress;    // every login at one address
extern const ThrottleRule kPasswordRecheck;  // one signed-in user's password re-checks

// Seconds before `key` may be tried again under `rule` (0: now); `failures` gets the count.
int64_t throttleWait(Storage& db, const ThrottleRule& rule, const std::string& key, int64_t now,
                     int* failures = nullptr);
// Counts a failure; without room to count it the answer still goes out.
void throttleFailure(Storage& db, const ThrottleRule& rule, const std::string& key, int64_t now);
void throttleClear(Storage& db, const ThrottleRule& rule, const std::string& key);

// The signed-in user's password checked again (module deletion, password change): BAD-PWD when
// wrong, RATE while the user's re-checks are delayed. Sign-in is never affected.
void recheckPassword(const Call& call, const std::string& plain);

// QUOTA, naming what is full, when `more` would take the caller's account past a quota.
void requireRoom(const Call& call, const AccountUsage& more);

} // namespace svc
