#pragma once
// The lobby settings in VARNOK_LOBBY: `key=value` pairs separated by `;`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

struct LobbySettings {
    enum class Mode { create, join };
    Mode mode = Mode::create;
    std::string player;
    std::string session = "Test";
    bool sessionGiven = false;   // join: only a session of this name
    std::string address;         // join: connect here directly (a host name or IPv4); empty: search
    std::uint16_t port = 47740;  // also given as address=HOST:PORT
    std::uint16_t discovery = 47741;
    std::string broadcast;  // a dotted IPv4 address; empty: every interface's
    bool portmap = true;    // create: ask the home router to forward the port
};

// The settings, or nothing with `error` naming the setting that could not be understood.
std::optional<LobbySettings> parseLobby(std::string_view text, std::string& error);

}  // namespace varnok
