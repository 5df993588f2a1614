#pragma once
// Password verifiers and random secrets. A verifier is a salted Argon2id hash of the
// lower-case MD5 hex of the password, because that hex is what sign-in sends.
#include <string>
#include <string_view>

namespace svc {

struct Verifier {
    std::string salt;    // hex
    std::string hash;    // hex
    std::string params;  // "argon2id13;t=<ops>;m=<KiB>"
};

// Call once before any other function here.
bool initCrypto();

Verifier makeVerifier(std::string_view md5hex);
// Constant-time comparison; false for a malformed verifier.
bool verify(const Verifier& v, std::string_view md5hex);

// The form every plain password is turned into before hashing.
std::string passwordDigest(std::string_view plain);

// 32 random bytes as 64 lower-case hex characters.
std::string newToken();
// How a token is kept in storage.
std::string tokenHash(std::string_view token);

// A temporary password of `length` letters and digits that are hard to misread.
std::string randomPassword(size_t length);

} // namespace svc
