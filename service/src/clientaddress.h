#pragma once
// Which address a request counts as coming from. Behind a front (nginx, a load balancer) every
// connection comes from the front, so the front's own record of its client is taken instead, but
// only from a front the operator named: a header anyone else sends is ignored.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svc {

// An IPv4 or IPv6 address; IPv4 is kept as its IPv4-mapped IPv6 form, so that "1.2.3.4" and
// "::ffff:1.2.3.4" are one client.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};

    bool isV4() const;
    // Dotted for IPv4, the shortest form for IPv6.
    std::string text() const;
    // Exactly an address: no port, no brackets, no zone, no blanks.
    static std::optional<IpAddress> parse(std::string_view s);
};

class TrustedProxies {
public:
    // "127.0.0.1/32", "10.0.0.0/8", "::1", "fd00::/8" (an address alone is that one address);
    // false, with nothing added, for anything else.
    bool add(std::string_view cidr);
    bool contains(const IpAddress& a) const;
    bool empty() const { return nets_.empty(); }

private:
    struct Net {
        IpAddress base;
        int bits;  // of the 128
    };
    std::vector<Net> nets_;
};

// The client of a request whose connection comes from `peer`. `forwardedFor`: the
// X-Forwarded-For headers' values in the order received, joined by ','. The peer, unless it is a
// trusted proxy; then the right-most address of the header that is not itself trusted (every
// entry trusted: the left-most). An entry that is no address ends the search with the peer, as a
// header no trusted front can have written: nothing a client writes there chooses its address.
std::string clientAddress(const std::string& peer, std::string_view forwardedFor, const TrustedProxies& trusted);

} // namespace svc
