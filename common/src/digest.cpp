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

std::string md5Hex(std::string_view bytes) { return hexDigest(EVP_md5(), bytes); }
std::string sha256Hex(std::string_view bytes) { return hexDigest(EVP_sha256(), bytes); }
} // namespace digest
