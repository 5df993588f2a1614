#include "abuselimits.h"

#include "passwords.h"

#include <algorithm>

namespace svc {

const ThrottleRule kSignInPair{"signin:", {5, 5, 15 * 60, 24 * 3600}};
// An office behind one address signs in many users; a guesser spraying logins from it is slowed.
const ThrottleRule kSignInAddress{"signin-address:", {30, 5, 15 * 60, 3600}};
const ThrottleRule kPasswordRecheck{"recheck:", {5, 5, 15 * 60, 24 * 3600}};

bool throttleStart(Storage& db, const ThrottleRule& rule, const std::string& key, int64_t now)
{
    try {
        return db.startAttempt(rule.prefix + key, rule.attempts, now);
    } catch (const StorageFull&) {
        return true;
    }
}

void throttleForgive(Storage& db, const ThrottleRule& rule, const std::string& key)
{
    try {
        db.forgiveFailure(rule.prefix + key);
    } catch (const StorageFull&) {
    }
}

void throttleClear(Storage& db, const ThrottleRule& rule, const std::string& key)
{
    try {
        db.clearFailures(rule.prefix + key);
    } catch (const StorageFull&) {
    }
}

void recheckPassword(const Call& call, const std::string& plain)
{
    const UserRecord& user = call.me().user;
    const std::string key = std::to_string(user.id);
    if (!throttleStart(call.db(), kPasswordRecheck, key, call.now))
        throw ApiError(Failure::Rate);
    // The token's record may be older than a password change made meanwhile.
    const auto fresh = call.db().userInAccount(user.accountId, user.id);
    if (!fresh)
        throw ApiError(Failure::AuthToken);
    if (!verify(fresh->password, passwordDigest(plain)))
        throw ApiError(Failure::BadPwd);  // counted already
    throttleClear(call.db(), kPasswordRecheck, key);
}

} // namespace svc
