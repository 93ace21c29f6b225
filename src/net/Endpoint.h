#pragma once
// An IPv4 address with a port, as the session and discovery name the machines they talk to.

#include <cstdint>
#include <optional>
#include <string>

namespace varnok {

// An IPv4 address in host byte order with a port.
struct Endpoint {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

std::string toString(const Endpoint& e);  // "a.b.c.d:port"
// A dotted address "a.b.c.d" with every part from 0 to 255; nothing else.
std::optional<std::uint32_t> parseDottedIpv4(const std::string& text);

}  // namespace varnok
