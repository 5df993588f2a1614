#include "common/digest.h"

#include <QCryptographicHash>

// The same digests through Qt: the desktop programs already load Qt's core library at start,
// and loading a cryptography library only for these two costs them start-up time.
namespace digest {
namespace {
std::string hexDigest(QCryptographicHash::Algorithm algorithm, std::string_view bytes)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), algorithm);
    return hash.toHex().toStdString();
}
} // namespace

std::string md5Hex(std::string_view bytes) { return hexDigest(QCryptographicHash::Md5, bytes); }
std::string sha256Hex(std::string_view bytes) { return hexDigest(QCryptographicHash::Sha256, bytes); }
} // namespace digest
