#pragma once
#include <string>
#include <string_view>

namespace digest {
// Lowercase hexadecimal MD5 of the bytes (request signatures, password form of sign-in).
std::string md5Hex(std::string_view bytes);
// Lowercase hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);
} // namespace digest
