#pragma once
// Checks of account data shared by sign-up, sub-users and password change.
#include "service.h"

#include <string>

namespace svc {

// [0-9A-Za-z], 6 to 20 characters, returned lower-case: the sign-in box holds 20 characters and
// lower-cases letters, so no other name could ever sign in.
std::string loginParam(const Call& call, std::string_view name);
// A plain password of 6 to 20 characters.
std::string passwordParam(const Call& call, std::string_view name);
// A basic address: one '@' neither first nor last, a '.' after it but not right after it and
// not last, no blanks, at most 60 characters.
std::string emailParam(const Call& call, std::string_view name);
bool isEmailAddress(const std::string& s);

// "YYYY-MM-DD" of `now` in a zone `offsetMinutes` east of UTC.
std::string dateInZone(int64_t now, int64_t offsetMinutes);

} // namespace svc
