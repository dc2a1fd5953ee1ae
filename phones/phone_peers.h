// Which network peers the phone server answers, and which of the machine's addresses the join
// address shows.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tunelot::phones {

// An IPv4-mapped IPv6 address as the IPv4 address it carries; any other address unchanged.
boost::asio::ip::address unmapped(const boost::asio::ip::address& address);

// Whether a peer may be answered: only the venue's own network and this machine. IPv4 private
// (10/8, 172.16/12, 192.168/16), link-local (169.254/16) and loopback (127/8); IPv6 loopback
// (::1), link-local (fe80::/10) and unique local (fc00::/7); an IPv4-mapped IPv6 address by the
// IPv4 rule. Everything else, the unspecified and multicast addresses included, is refused.
bool peer_allowed(const boost::asio::ip::address& address);

// The address phones are told to join, from the machine's addresses: a private IPv4 address
// first (the venue's Wi-Fi), then a link-local IPv4 one, then a unique-local IPv6 one; the
// loopback address when there is none. IPv6 link-local addresses are never chosen (a URL
// cannot carry their interface).
boost::asio::ip::address choose_join_address(const std::vector<boost::asio::ip::address>& mine);

// "http://{host}:{port}/", an IPv6 host in brackets.
std::string join_url(const boost::asio::ip::address& address, unsigned short port);

// The Host header's host when it is an IP literal (with or without a port; IPv6 in brackets);
// nothing for a name, which is how a page of another site reaches a local server through a
// name that resolves here (DNS rebinding).
std::optional<boost::asio::ip::address> host_header_address(std::string_view host);

// Whether a Sec-WebSocket-Key is what a client must send: a nonce of exactly 16 bytes in
// base64 (22 digits of the base64 alphabet, the last of them one whose low four bits are
// zero, then "==").
bool websocket_key_valid(std::string_view key);

} // namespace tunelot::phones
