/*
 * Turns IPv4 endpoints into text and strictly parses dotted addresses, both with the first part in
 * the highest byte.
 */
#include "net/Endpoint.h"

namespace varnok {

std::string toString(const Endpoint& e) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((e.ip >> shift) & 0xff);
        out += shift ? "." : ":";
    }
    return out + std::to_string(e.port);
}

std::optional<std::uint32_t> parseDottedIpv4(const std::string& text) {
    std::uint32_t ip = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        std::size_t digits = 0;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less. A fourth digit is then met where
        // a dot or the end must be, so "1.2.3.0004" is refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        ip = ip << 8 | value;
    }
    if (at != text.size()) return std::nullopt;
    return ip;
}

}  // namespace varnok
