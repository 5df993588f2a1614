#include "common/digest.h"

#include <openssl/evp.h>

namespace digest {
namespace {
std::string hexDigest(const EVP_MD* md, std::string_view bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) {
        s += hex[out[i] >> 4];
        s += hex[out[i] & 15];
    }
    return s;
}
} // namespace

// Fetched once: EVP_md5() and EVP_sha256() make OpenSSL look the algorithm up (under its lock)
// on every digest.
static const EVP_MD* fetched(const char* name, const EVP_MD* fallback)
{
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    return md ? md : fallback;
}

std::string md5Hex(std::string_view bytes)
{
    static const EVP_MD* md = fetched("MD5", EVP_md5());
    return hexDigest(md, bytes);
}
std::string sha256Hex(std::string_view bytes)
{
    static const EVP_MD* md = fetched("SHA256", EVP_sha256());
    return hexDigest(md, bytes);
}
} // namespace digest
