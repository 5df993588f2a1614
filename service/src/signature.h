#pragma once
// The request signature: MD5 over the values of every field but `sign`, taken in the order of
// their ASCII-lower-cased names. It guards against damaged requests only; it holds no secret.
#include "formdecoder.h"

#include <string>
#include <vector>

namespace svc {

std::string expectedSign(const std::vector<FormField>& fields);

// True when the body's `sign` field equals expectedSign() of the others (hex case ignored).
bool signIsValid(const std::vector<FormField>& fields);

} // namespace svc
