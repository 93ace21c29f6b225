#pragma once
// The session's inner state over ENet; private to the platform layer.

#include <enet/enet.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/Discovery.h"
#include "platform/Session.h"
#include "platform/SessionProtocol.h"

namespace varnok {

struct Session::Impl {
    using Clock = std::chrono::steady_clock;
    static constexpr auto connectTimeout = std::chrono::milliseconds(3000);
    static constexpr auto helloTimeout = std::chrono::milliseconds(3000);
    static constexpr auto welcomeTimeout = std::chrono::milliseconds(3000);
    static constexpr auto leaveTimeout = std::chrono::milliseconds(1000);

    // The connection dialog's view of the session.
    struct DialogAdapter;
    // Shows the connection dialog until a session is open; throws SessionAbort.
    void runDialog();

    explicit Impl(SessionHandlers& h);
    ~Impl();

    // Hosts a session; throws SessionError "<session> cannot be opened" when the ports
    // cannot be bound.
    void create(const std::string& session, const std::string& player, std::uint16_t port,
                std::uint16_t discovery);
    // Joins the host at `at`; `instance` all zero joins whatever session it holds;
    // `requiredSession`, when not empty, must be the session's name.
    void join(Endpoint at, const proto::Guid& instance, const std::string& player,
              const std::string& requiredSession);
    // Searches (targets: broadcast addresses or one address) and joins the first joinable
    // session, named `requiredSession` when that is not empty, within 3 s.
    void searchAndJoin(const std::vector<std::uint32_t>& targets, std::uint16_t discovery,
                       const std::string& player, const std::string& requiredSession);
    void service();
    void close();
    // Drops everything at once, without telling the peer.
    void reset();
    bool isOpen() const { return host != nullptr; }
    void send(std::uint32_t to, const std::uint8_t* data, std::size_t size);

    std::uint32_t drawId(std::uint32_t other);
    void watch(int fd);
    void handle(ENetEvent& ev);
    void handleHost(ENetEvent& ev);
    void handleJoin(ENetEvent& ev);
    proto::Info info() const;

    SessionHandlers& handlers;
    ENetHost* host = nullptr;
    bool hosting = false;
    ENetPeer* peer = nullptr;     // the other player's machine once joined
    ENetPeer* pending = nullptr;  // hosting: a join under way, before WELCOME
    Clock::time_point pendingSince;
    std::vector<SessionPlayer> players;
    std::string sessionName;
    proto::Guid instance{};
    std::uint16_t port = 0;
    DiscoveryResponder responder;
    int epollFd = -1;
    std::mt19937 rng{std::random_device{}()};
};

}  // namespace varnok
