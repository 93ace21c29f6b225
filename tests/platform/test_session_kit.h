#pragma once
// Helpers for session tests: sessions opened from lobby settings on loopback, a pump that
// services a host while another session blocks in open(), and an event recorder.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/Session.h"

namespace varnok::testkit {

using Clock = std::chrono::steady_clock;

inline std::string hostLobby(int port, const std::string& player = "Host",
                             const std::string& extra = "") {
    return "mode=create;player=" + player + ";port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + extra;
}
inline std::string searchLobby(int port, const std::string& player = "Guest",
                               const std::string& extra = "") {
    return "mode=join;player=" + player + ";port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + ";broadcast=127.255.255.255" + extra;
}
inline std::string addressLobby(int port, const std::string& player = "Guest",
                                const std::string& extra = "") {
    return "mode=join;player=" + player + ";address=127.0.0.1;port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + extra;
}

inline void openWith(Session& s, const std::string& lobby) {
    setenv("VARNOK_LOBBY", lobby.c_str(), 1);
    s.open(false);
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
        s.handlers.addPlayer = [this, &s] {
            events.push_back("add " + std::to_string(s.players().size()));
        };
        s.handlers.deletePlayer = [this, &s] {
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

}  // namespace varnok::testkit
