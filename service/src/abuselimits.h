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
    AttemptRule attempts;
};

extern const ThrottleRule kSignInPair;       // one login at one address
extern const ThrottleRule kSignInAddress;    // every login at one address
extern const ThrottleRule kPasswordRecheck;  // one signed-in user's password re-checks

// An attempt under `key`, counted as a failure before it is made so that attempts made at once
// cannot all slip through: false while `key` must wait. Without room to count it, the attempt is
// made uncounted.
bool throttleStart(Storage& db, const ThrottleRule& rule, const std::string& key, int64_t now);
// The attempt succeeded or was not made: one failure taken back, or the whole count.
void throttleForgive(Storage& db, const ThrottleRule& rule, const std::string& key);
void throttleClear(Storage& db, const ThrottleRule& rule, const std::string& key);

// The signed-in user's password checked again (module deletion, password change): BAD-PWD when
// wrong, RATE while the user's re-checks are delayed. Sign-in is never affected.
void recheckPassword(const Call& call, const std::string& plain);

} // namespace svc
