#pragma once
// Helpers for session tests: sessions opened from lobby settings, a pump that services a
// host while another session blocks in open(), an event recorder, and machines on a
// loopback wire.

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "net/Lobby.h"
#include "net/Loopback.h"
#include "net/Session.h"

namespace varnok::testing {

using Clock = std::chrono::steady_clock;

// Opens `s` from lobby settings, as the program does from VARNOK_LOBBY.
inline void openWith(Session& s, const std::string& lobby) {
    std::string error;
    const auto settings = parseLobby(lobby, error);
    if (!settings) throw SessionError(error);
    s.open(*settings);
}

// Services `s` on a thread of its own until destroyed (only while the test's thread
// blocks in another session's open()).
class Pump {
  public:
    explicit Pump(Session& s)
        : thread_([this, &s] {
              while (!stop_) {
                  s.service();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Pump() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Services the sessions until pred() holds or the time is up; returns pred().
inline bool serviceUntil(std::initializer_list<Session*> sessions,
                         const std::function<bool()>& pred,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() >= end) return false;
        for (Session* s : sessions) s->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records every event of one session as text, with the player count at that moment.
struct Recorder {
    explicit Recorder(Session& s) {
        s.handlers.playerJoined = [this, &s] {
            events.push_back("add " + std::to_string(s.players().size()));
        };
        s.handlers.playerLeft = [this, &s] {
            events.push_back("delete " + std::to_string(s.players().size()));
        };
        s.handlers.sessionLost = [this] { events.push_back("lost"); };
        s.handlers.message = [this](const std::uint8_t* d, std::size_t n) {
            messages.emplace_back(d, d + n);
        };
    }
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> messages;
};

// The loopback machines of a test: the host, the guest and a third.
constexpr std::uint32_t hostIp = 0x0a000001;   // 10.0.0.1
constexpr std::uint32_t guestIp = 0x0a000002;  // 10.0.0.2
constexpr std::uint32_t thirdIp = 0x0a000003;  // 10.0.0.3
// No other test shares the wire: any ports will do.
constexpr int loopPort = 2300;

struct LoopSession : Session {
    LoopSession(LoopbackWire& wire, std::uint32_t ip) : Session(wire.machine(ip)) {}
};

inline std::string loopHost(const std::string& player = "Host", const std::string& extra = "") {
    return "mode=create;player=" + player + ";port=" + std::to_string(loopPort) +
           ";discovery=" + std::to_string(loopPort + 1) + extra;
}
inline std::string loopSearch(const std::string& player = "Guest", const std::string& extra = "") {
    return "mode=join;player=" + player + ";port=" + std::to_string(loopPort) +
           ";discovery=" + std::to_string(loopPort + 1) + ";broadcast=10.0.0.255" + extra;
}
inline std::string loopAddress(const std::string& player = "Guest", const std::string& extra = "") {
    return "mode=join;player=" + player + ";address=10.0.0.1;port=" + std::to_string(loopPort) +
           ";discovery=" + std::to_string(loopPort + 1) + extra;
}

}  // namespace varnok::testing
