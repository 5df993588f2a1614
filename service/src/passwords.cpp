/*
 * Turns an MD5 hex digest into an Argon2id verifier and checks a digest against one. Also mints
 * random tokens and temporary passwords with libsodium. makeVerifier and verify both lower-case
 * the digest and hash it through derive. derive takes a slot from a process-wide HashGate, so only
 * a bounded number of hashes hold their memory at once. The verifier's params string records ops
 * and memory. verify therefore rebuilds the hash with the settings it was made with, not with the
 * current constants.
 */
#include "passwords.h"

#include "common/digest.h"
#include "common/text.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace svc {

namespace {

// OWASP's Argon2id floor (19 MiB, two passes): hard on guessing, yet quick enough that a
// sign-in answers well inside the client's patience.
constexpr unsigned long long kOps = 2;
constexpr size_t kMemKiB = 19 * 1024;

// sodium_bin2hex writes a terminating NUL, hence the one spare byte that resize cuts off.
std::string toHex(const unsigned char* p, size_t n)
{
    std::string s(n * 2 + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), p, n);
    s.resize(n * 2);
    return s;
}

// Comparing the decoded length with half the input length refuses any text that decoding stopped
// short of, and any odd length.
bool fromHex(const std::string& hex, std::vector<unsigned char>& out)
{
    out.assign(hex.size() / 2, 0);
    size_t len = 0;
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0)
        return false;
    out.resize(len);
    return len * 2 == hex.size();
}

// Every hash holds its memory for its whole run: as many at once as there are cores, so that a
// burst of sign-ins queues instead of exhausting memory.
class HashGate {
public:
    // At least two slots, even when hardware_concurrency reports 0 or 1.
    HashGate() : free_(std::max(2u, std::thread::hardware_concurrency())) {}
    void enter()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void leave()
    {
        {
            std::lock_guard lock(m_);
            ++free_;
        }
        // Notifying after the lock is released lets the woken waiter take the mutex at once.
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    unsigned free_;
};

HashGate& gate()
{
    // A function-local static: built on first use, and its initialisation is thread-safe under
    // C++11.
    static HashGate g;
    return g;
}

bool derive(std::string_view md5hex, const unsigned char* salt, unsigned long long ops, size_t memKiB,
            unsigned char* out, size_t outLen)
{
    // crypto_pwhash is a C call and returns instead of throwing, so leave always follows enter.
    gate().enter();
    // memKiB is converted to bytes, as crypto_pwhash expects.
    const int rc = crypto_pwhash(out, outLen, md5hex.data(), md5hex.size(), salt, ops, memKiB * 1024,
                                 crypto_pwhash_ALG_ARGON2ID13);
    gate().leave();
    return rc == 0;
}

} // namespace

bool initCrypto() { return sodium_init() >= 0; }

Verifier makeVerifier(std::string_view md5hex)
{
    // A fresh random salt per verifier, so equal passwords store different hashes.
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[32];
    // Lower-casing makes upper- and lower-case hex of the same digest verify alike.
    const std::string lower = text::asciiLower(md5hex);
    if (!derive(lower, salt, kOps, kMemKiB, out, sizeof out))
        throw std::runtime_error("password hashing failed");
    Verifier v;
    v.salt = toHex(salt, sizeof salt);
    v.hash = toHex(out, sizeof out);
    v.params = "argon2id13;t=" + std::to_string(kOps) + ";m=" + std::to_string(kMemKiB);
    // The raw derived key is wiped once it has been hex-encoded.
    sodium_memzero(out, sizeof out);
    return v;
}

bool verify(const Verifier& v, std::string_view md5hex)
{
    unsigned long long ops = 0;
    size_t mem = 0;
    // A params string not in exactly this form, or with zero ops or memory, counts as a malformed
    // verifier.
    if (std::sscanf(v.params.c_str(), "argon2id13;t=%llu;m=%zu", &ops, &mem) != 2 || ops == 0 || mem == 0)
        return false;
    std::vector<unsigned char> salt, expected;
    if (!fromHex(v.salt, salt) || salt.size() != crypto_pwhash_SALTBYTES || !fromHex(v.hash, expected)
        || expected.empty())
        return false;
    // The output length follows the stored hash, so verifiers of another length still compare.
    std::vector<unsigned char> out(expected.size());
    const std::string lower = text::asciiLower(md5hex);
    if (!derive(lower, salt.data(), ops, mem, out.data(), out.size()))
        return false;
    const bool same = sodium_memcmp(out.data(), expected.data(), out.size()) == 0;
    sodium_memzero(out.data(), out.size());
    return same;
}

std::string passwordDigest(std::string_view plain) { return digest::md5Hex(plain); }

std::string newToken()
{
    unsigned char b[32];
    randombytes_buf(b, sizeof b);
    return toHex(b, sizeof b);
}

std::string tokenHash(std::string_view token) { return digest::sha256Hex(token); }

std::string randomPassword(size_t length)
{
    static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // sizeof includes the terminating NUL, so subtracting one leaves 55 characters.
    // randombytes_uniform picks among them without modulo bias.
    constexpr uint32_t n = sizeof kAlphabet - 1;
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += kAlphabet[randombytes_uniform(n)];
    return s;
}

} // namespace svc
