#pragma once
// Helpers for session tests: sessions opened from lobby settings on loopback, a pump that
// services a host while another session blocks in open(), and an event recorder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "net/Lobby.h"
#include "net/Session.h"
#include "platform/SystemNetwork.h"

namespace varnok::testkit {

using Clock = std::chrono::steady_clock;

// A port G whose neighbour G + 1 (the discovery port) is free as well, both on UDP, so
// that tests can run beside other ctest processes. The kernel chose G just now.
inline int freePortPair() {
    for (;;) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        socklen_t len = sizeof addr;
        bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len);
        int port = ntohs(addr.sin_port);
        int b = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        bool free = port < 65535 && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(a);
        close(b);
        if (free) return port;
    }
}

// A session over this machine's ENet and UDP sockets.
struct EnetSession : Session {
    EnetSession() : Session(systemNetwork()) {}
};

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

}  // namespace varnok::testkit
