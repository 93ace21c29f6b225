#pragma once
// The session's inner state over ENet; private to the platform layer.

#include <enet/enet.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "net/SessionProtocol.h"
#include "platform/Discovery.h"
#include "platform/Session.h"
#include "platform/TokenBucket.h"

namespace varnok {

struct Session::Impl {
    using Clock = std::chrono::steady_clock;
    static constexpr auto connectTimeout = std::chrono::milliseconds(3000);
    static constexpr auto helloTimeout = std::chrono::milliseconds(3000);
    static constexpr auto welcomeTimeout = std::chrono::milliseconds(3000);
    static constexpr auto leaveTimeout = std::chrono::milliseconds(1000);

    // The hosting machine's limits, so that nobody can lock the session or flood it.
    // ENet peer slots: the joined player, joins under way and refused machines still being
    // told why. One address holds at most duplicatesPerAddress of them, at most one
    // handshake under way and at most one connected join waiting for its HELLO; any other
    // machine from there is told "full".
    static constexpr std::size_t peerSlots = 8;
    static constexpr std::size_t duplicatesPerAddress = 3;
    // A CONNECT whose handshake is not completed frees its slot after this.
    static constexpr auto halfOpenLimit = std::chrono::milliseconds(1500);
    // ENet receive rounds (up to 256 datagrams each) per service, so that a flood on the
    // session port leaves time for the frame step.
    static constexpr int roundsPerService = 2;
    // MESSAGEs taken from the other machine: it sends one per frame step (at most 52.6 a
    // second); the burst covers a backlog ENet delivers at once after a stall of up to its
    // 5 s time-out. What comes beyond is dropped.
    static constexpr double messagesPerSecond = 60;
    static constexpr double messageBurst = 320;

    // The connection dialog's view of this session.
    struct DialogAdapter;
    std::unique_ptr<DialogBackend> dialogBackend();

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
    // Hosting: drops handshakes that are not completed in time and a second join under
    // way from one address.
    void sweepConnecting();
    bool halfOpenFrom(enet_uint32 address, const ENetPeer* except) const;
    bool pendingFrom(enet_uint32 address) const;
    void refuse(ENetPeer* p, proto::Reason reason);
    void deliver(const ENetPacket* packet);
    proto::Info info() const;

    SessionHandlers& handlers;
    ENetHost* host = nullptr;
    bool hosting = false;
    ENetPeer* peer = nullptr;  // the other player's machine once joined
    struct Connecting {
        ENetPeer* peer;
        enet_uint32 connectId;
        Clock::time_point since;
    };
    // Hosting: CONNECTs whose handshake is under way (no connect event yet).
    std::vector<Connecting> halfOpen;
    struct Pending {
        ENetPeer* peer;
        Clock::time_point since;
    };
    // Hosting: connected machines whose HELLO has not come yet.
    std::vector<Pending> pending;
    TokenBucket messages{messageBurst, messagesPerSecond, Clock::now()};
    Clock::time_point versionNoticeAt;
    std::vector<SessionPlayer> players;
    std::string sessionName;
    proto::Guid instance{};
    std::uint16_t port = 0;
    DiscoveryResponder responder;
    int epollFd = -1;
    std::mt19937 rng{std::random_device{}()};
};

}  // namespace varnok
