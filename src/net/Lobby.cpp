/*
 * Reads a lobby setting string of key=value items separated by semicolons into a LobbySettings.
 * Items are taken from left to right, and the first bad one ends the parse with a message naming
 * its key. Checks that depend on several settings, such as required keys and a port given in two
 * places, wait until every item has been read. Settings not given keep the defaults of
 * LobbySettings.
 */
#include "net/Lobby.h"

#include <arpa/inet.h>

#include <charconv>
#include <set>

#include "net/SessionProtocol.h"

namespace varnok {

namespace {

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Requires the whole text to be a decimal number from 1 to 65535, so "80x", "+80" and an empty
// value fail. On failure out is left untouched.
bool parsePort(std::string_view v, std::uint16_t& out) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size() || value < 1 || value > 65535) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<LobbySettings> parseLobby(std::string_view text, std::string& error) {
    LobbySettings s;
    std::set<std::string, std::less<>> seen;
    std::uint16_t addressPort = 0;
    auto fail = [&error](std::string_view key, const std::string& why) {
        error = "VARNOK_LOBBY: setting " + quoted(key) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        std::size_t end = text.find(';');
        // Without a further semicolon end is npos, and substr then takes all that remains.
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (item.empty()) continue;  // a trailing or doubled ';'
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return fail(item, "no '=' and value");
        std::string_view key = item.substr(0, eq);
        // The split is at the first '=', so a value may itself contain '=', but never a semicolon.
        std::string_view value = item.substr(eq + 1);
        // The key is recorded before its value is looked at, so a repeat is refused even when both
        // values agree.
        if (!seen.insert(std::string(key)).second) return fail(key, "given twice");
        if (key == "mode") {
            if (value == "create")
                s.mode = LobbySettings::Mode::create;
            else if (value == "join")
                s.mode = LobbySettings::Mode::join;
            else
                return fail(key, "bad value " + quoted(value) + " (create or join)");
        } else if (key == "player" || key == "session") {
            if (value.empty()) return fail(key, "empty");
            if (!proto::validName(value))
                return fail(key, "not valid UTF-8 or holds control characters");
            if (key == "player") {
                s.player = value;
            } else {
                s.session = value;
                s.sessionGiven = true;
            }
        } else if (key == "address") {
            if (value.empty() || !proto::validName(value))
                return fail(key, "bad value " + quoted(value));
            // HOST:PORT names the session's port too.
            const std::size_t colon = value.rfind(':');
            if (colon != std::string_view::npos) {
                // The first and last colon must be the same one, with a host before it: "host:80"
                // passes, while ":80", "host:" and "a:b:80" are refused. An IPv6 address is
                // refused for the same reason.
                if (colon == 0 || value.find(':') != colon ||
                    !parsePort(value.substr(colon + 1), addressPort))
                    return fail(key, "bad value " + quoted(value) + " (HOST or HOST:PORT)");
                value = value.substr(0, colon);
            }
            s.address = value;
        } else if (key == "port" || key == "discovery") {
            if (!parsePort(value, key == "port" ? s.port : s.discovery))
                return fail(key, "bad value " + quoted(value) + " (a port from 1 to 65535)");
        } else if (key == "portmap") {
            if (value != "on" && value != "off")
                return fail(key, "bad value " + quoted(value) + " (on or off)");
            s.portmap = value == "on";
        } else if (key == "broadcast") {
            in_addr a;
            // inet_pton needs a terminated string, which a string_view into the middle of the text
            // does not give, hence the copy.
            if (inet_pton(AF_INET, std::string(value).c_str(), &a) != 1)
                return fail(key, "bad value " + quoted(value) + " (a dotted IPv4 address)");
            s.broadcast = value;
        } else {
            return fail(key, "unknown setting");
        }
    }
    if (!seen.contains("mode")) return fail("mode", "missing (create or join)");
    if (!seen.contains("player")) return fail("player", "missing");
    // The port from the address is held back until now so that a clash with 'port' is found
    // whichever came first. 0 can stand for none given because parsePort refuses it.
    if (addressPort != 0) {
        if (seen.contains("port")) return fail("port", "given twice (also in 'address')");
        s.port = addressPort;
    }
    return s;
}

}  // namespace varnok
