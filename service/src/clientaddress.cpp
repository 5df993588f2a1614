/*
 * Parses addresses into one 16-byte form, with IPv4 in its IPv4-mapped shape, and tests them
 * against a list of prefix networks. TrustedProxies::add stores every prefix length counted over
 * the full 128 bits, so contains compares bytes the same way for both families. clientAddress
 * starts at the connection's peer and, only while the peer and then each X-Forwarded-For entry are
 * trusted, walks the header from its right end.
 */
#include "clientaddress.h"

#include <arpa/inet.h>
#include <cstring>

namespace svc {

namespace {
// The ten zero bytes and two 0xff bytes that open an IPv4-mapped IPv6 address.
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}
} // namespace

bool IpAddress::isV4() const { return std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0; }

std::string IpAddress::text() const
{
    // Zero-filled, so a failed conversion yields an empty string.
    char out[INET6_ADDRSTRLEN] = {};
    if (isV4())
        ::inet_ntop(AF_INET, bytes.data() + 12, out, sizeof out);
    else
        ::inet_ntop(AF_INET6, bytes.data(), out, sizeof out);
    return out;
}

std::optional<IpAddress> IpAddress::parse(std::string_view s)
{
    // Refusing this length before copying keeps a terminating zero in the buffer.
    if (s.empty() || s.size() >= INET6_ADDRSTRLEN)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    std::memcpy(text, s.data(), s.size());
    IpAddress a;
    in_addr v4{};
    // A dotted address lands in the last four bytes, after the mapped prefix.
    if (::inet_pton(AF_INET, text, &v4) == 1) {
        std::memcpy(a.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(a.bytes.data() + 12, &v4, 4);
        return a;
    }
    if (::inet_pton(AF_INET6, text, a.bytes.data()) == 1)
        return a;
    return std::nullopt;
}

bool TrustedProxies::add(std::string_view cidr)
{
    const size_t slash = cidr.find('/');
    const auto base = IpAddress::parse(cidr.substr(0, slash));
    if (!base)
        return false;
    const int room = base->isV4() ? 32 : 128;
    int bits = room;
    if (slash != std::string_view::npos) {
        const std::string_view n = cidr.substr(slash + 1);
        // "/" with nothing after it is refused; with no slash at all, bits stays at the full
        // length, one address.
        if (n.empty() || n.size() > 3)
            return false;
        bits = 0;
        for (char c : n) {
            if (c < '0' || c > '9')
                return false;
            bits = bits * 10 + (c - '0');
        }
        if (bits > room)
            return false;
    }
    nets_.push_back({*base, bits + (128 - room)});
    return true;
}

bool TrustedProxies::contains(const IpAddress& a) const
{
    for (const Net& n : nets_) {
        // An IPv6 network never takes in IPv4 clients (as "::/0" would through the mapped form).
        if (a.isV4() != n.base.isV4())
            continue;
        // Whole bytes first, then a mask for the rest: 20 bits compares two bytes, then the top
        // four bits under 0xf0.
        int left = n.bits;
        size_t i = 0;
        for (; left >= 8; left -= 8, ++i)
            if (a.bytes[i] != n.base.bytes[i])
                break;
        // A byte differed inside the whole-byte part, so this network does not match.
        if (left >= 8)
            continue;
        if (left == 0)
            return true;
        const uint8_t mask = static_cast<uint8_t>(0xff << (8 - left));
        if ((a.bytes[i] & mask) == (n.base.bytes[i] & mask))
            return true;
    }
    return false;
}

std::string clientAddress(const std::string& peer, std::string_view forwardedFor, const TrustedProxies& trusted)
{
    const auto from = IpAddress::parse(peer);
    // A peer that is no address is returned exactly as given.
    if (!from)
        return peer;
    if (trusted.empty() || !trusted.contains(*from))
        return from->text();
    std::optional<IpAddress> leftmost;
    std::string_view rest = forwardedFor;
    while (!trimmed(rest).empty()) {
        // Each pass takes the last element and shortens rest, so entries are met from right to
        // left.
        const size_t comma = rest.rfind(',');
        const std::string_view entry = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        if (entry.empty())
            continue;  // "a,,b": an empty element, as lists in headers may have
        const auto a = IpAddress::parse(entry);
        if (!a)
            return from->text();
        // Entries written by trusted fronts are passed over; the first untrusted one is the
        // client.
        if (!trusted.contains(*a))
            return a->text();
        leftmost = a;
    }
    // No entries leaves the peer; all entries trusted leaves the left-most.
    return leftmost ? leftmost->text() : from->text();
}

} // namespace svc
