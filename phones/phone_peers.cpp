/*
 * Decides by address range which peers may be answered, chooses and prints the address phones join
 * by, and checks the text of two request headers. The peer check and the join choice both reduce
 * an address with unmapped first, so an IPv4 phone seen through an IPv6 socket meets the IPv4
 * rules. The functions share no state, and unusable header text ends as false or nullopt, not as
 * an exception.
 */
#include "phones/phone_peers.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

namespace tunelot::phones {

namespace {

using boost::asio::ip::address;
using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool in_v4(const address_v4& a, std::uint32_t network, int prefix)
{
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t { 0 } << (32 - prefix);
    return (a.to_uint() & mask) == (network & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d)
{
    // Each part is widened to unsigned before its shift, because 192 << 24 does not fit a signed
    // int.
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8)
        | std::uint32_t(d);
}

bool private_v4(const address_v4& a)
{
    return in_v4(a, v4(10, 0, 0, 0), 8) || in_v4(a, v4(172, 16, 0, 0), 12)
        || in_v4(a, v4(192, 168, 0, 0), 16);
}

bool link_local_v4(const address_v4& a)
{
    return in_v4(a, v4(169, 254, 0, 0), 16);
}

bool unique_local_v6(const address_v6& a)
{
    // A /7 fixes seven bits; clearing the eighth lets first bytes 0xfc and 0xfd both match.
    return (a.to_bytes()[0] & 0xfe) == 0xfc;
}

} // namespace

address unmapped(const address& a)
{
    // is_v6 must be tested first, since to_v6 throws on an IPv4 address.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
    return a;
}

bool peer_allowed(const address& peer)
{
    const address a = unmapped(peer);
    if (a.is_v4()) {
        const address_v4 four = a.to_v4();
        return private_v4(four) || link_local_v4(four) || in_v4(four, v4(127, 0, 0, 0), 8);
    }
    const address_v6 six = a.to_v6();
    return six.is_loopback() || six.is_link_local() || unique_local_v6(six);
}

address choose_join_address(const std::vector<address>& mine)
{
    const auto first = [&mine](auto&& fits) -> std::optional<address> {
        for (const address& raw : mine) {
            const address a = unmapped(raw);
            if (fits(a))
                return a;
        }
        return std::nullopt;
    };
    if (auto a = first([](const address& x) { return x.is_v4() && private_v4(x.to_v4()); }))
        return *a;
    if (auto a = first([](const address& x) { return x.is_v4() && link_local_v4(x.to_v4()); }))
        return *a;
    if (auto a = first([](const address& x) { return x.is_v6() && unique_local_v6(x.to_v6()); }))
        return *a;
    return address_v4::loopback();
}

std::string join_url(const address& a, unsigned short port)
{
    // Appended piece by piece: GCC 12 sees a false overlap in the chain of operator+ at -O2.
    std::string url = "http://";
    // The brackets keep the address's own colons apart from the one before the port.
    if (a.is_v6()) {
        url += '[';
        url += a.to_string();
        url += ']';
    } else {
        url += a.to_string();
    }
    url += ':';
    url += std::to_string(port);
    url += '/';
    return url;
}

std::optional<address> host_header_address(std::string_view host)
{
    std::string_view literal = host;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:8080" close is 4, so literal is "::1" and rest is ":8080".
        literal = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
        // make_address would accept a zone, as in fe80::1%eth0, so it is refused here.
        if (literal.find('%') != std::string_view::npos)
            return std::nullopt;
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        // An IPv6 literal without brackets is cut at its first colon: "::1" leaves an empty text,
        // which does not parse.
        literal = host.substr(0, colon);
    }
    boost::system::error_code ec;
    const address a = boost::asio::ip::make_address(literal, ec);
    // An IPv4 literal must not come in brackets, nor an IPv6 one without them.
    if (ec || a.is_v6() != (!host.empty() && host.front() == '['))
        return std::nullopt;
    return a;
}

bool websocket_key_valid(std::string_view key)
{
    constexpr std::string_view DIGITS
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Sixteen bytes are five groups of three, or 20 digits, and one byte more, written as two
    // digits and "==". Testing the size first also keeps substr within range.
    if (key.size() != 24 || key.substr(22) != "==")
        return false;
    for (size_t i = 0; i < 22; ++i) {
        // The position in DIGITS is the digit's six-bit value, so the last digit can only be A, Q,
        // g or w (0, 16, 32 or 48).
        const size_t value = DIGITS.find(key[i]);
        if (value == std::string_view::npos)
            return false;
        // 16 bytes are 128 bits: the 22nd digit carries only two of them.
        if (i == 21 && (value & 0x0f) != 0)
            return false;
    }
    return true;
}

} // namespace tunelot::phones
