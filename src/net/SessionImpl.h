#pragma once
// The session's inner state over its transport; private to the session.

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/Discovery.h"
#include "net/Session.h"
#include "net/SessionProtocol.h"
#include "net/TokenBucket.h"
#include "net/Transport.h"

namespace varnok {

struct Session::Impl {
    using Clock = std::chrono::steady_clock;
    static constexpr auto connectTimeout = std::chrono::milliseconds(3000);
    static constexpr auto helloTimeout = std::chrono::milliseconds(3000);
    static constexpr auto welcomeTimeout = std::chrono::milliseconds(3000);
    // Room for a few of ENet's resends, doubling from three round trips, of the last
    // messages and of the leave itself over a lossy link; a confirmed leave ends at once.
    static constexpr auto leaveTimeout = std::chrono::milliseconds(3000);
    // The longest wait of a join or search between two looks at the quit request.
    static constexpr int turnMs = 20;

    // The hosting machine's limits, so that nobody can lock the session or flood it.
    // Peer slots: the joined player, joins under way and refused machines still being told
    // why. Only a machine that showed it receives at its address gets one (the transport's
    // cookie). One address range (an IPv4 /24) holds at most slotsPerRange of them, at most
    // one handshake under way (the transport's rule) and, from one address, at most one
    // connected join waiting for its HELLO; any other machine from there is let go at once.
    // So a handful of real addresses hold a handful of slots, and a real joiner finds one.
    static constexpr std::size_t peerSlots = 32;
    static constexpr std::size_t slotsPerRange = 2;
    static constexpr std::size_t duplicatesPerAddress = slotsPerRange;
    // Transport receive rounds (up to 256 datagrams each over ENet) per service, so that a
    // flood on the session port leaves time for the frame step.
    static constexpr int roundsPerService = 2;
    // MESSAGEs taken from the other machine: it sends one per frame step (at most 52.6 a
    // second); the burst covers a backlog the transport delivers at once after a stall of up
    // to its 5 s time-out. What comes beyond is dropped.
    static constexpr double messagesPerSecond = 60;
    static constexpr double messageBurst = 320;
    // The time-out of a join waiting for its HELLO (a machine that vanishes frees its slot
    // within about 2 s), and the joined player's.
    static constexpr auto strangerTimeout =
        std::pair{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};
    static constexpr auto playerTimeout =
        std::pair{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};

    // The connection dialog's view of this session.
    struct DialogAdapter;
    std::unique_ptr<DialogBackend> dialogBackend();

    Impl(SessionHandlers& h, std::unique_ptr<Network> n);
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
    // A joined match, no join under way and no busy socket lately.
    bool quiet() const;
    void close();
    // Drops everything at once, without telling the peer.
    void reset();
    bool isOpen() const { return transport != nullptr; }
    void send(std::uint32_t to, const std::uint8_t* data, std::size_t size, Delivery how);
    // Throws SessionAbort, closed, when a quit was requested.
    void checkQuit();

    std::uint32_t drawId(std::uint32_t other);
    void handle(const TransportEvent& ev);
    void handleHost(const TransportEvent& ev);
    void handleJoin(const TransportEvent& ev);
    // Hosting: drops connected joins that sent no HELLO in time.
    void dropSilent();
    bool pendingFrom(std::uint32_t ip) const;
    // Hosting: connected machines in the /24 of `ip`, the joined player's included.
    std::size_t heldFromRange(std::uint32_t ip) const;
    void noteOtherVersion(Endpoint from);
    void deliver(std::span<const std::uint8_t> packet);
    proto::Info info() const;

    SessionHandlers& handlers;
    std::unique_ptr<Network> network;
    std::unique_ptr<Transport> transport;
    bool hosting = false;
    PeerId peer = 0;  // the other player's machine once joined
    struct Pending {
        PeerId peer;
        Clock::time_point since;
    };
    // Hosting: connected machines whose HELLO has not come yet.
    std::vector<Pending> pending;
    struct Held {
        PeerId peer;
        std::uint32_t ip;
    };
    // Hosting: every connected machine not yet gone, whatever it waits for.
    std::vector<Held> held;
    TokenBucket messages{messageBurst, messagesPerSecond, Clock::now()};
    Clock::time_point versionNoticeAt;
    Clock::time_point busyUntil;  // the socket wakes the loop until then
    std::vector<SessionPlayer> players;
    std::string sessionName;
    proto::Guid instance{};
    std::uint16_t port = 0;
    DiscoveryResponder responder;
    std::mt19937 rng{std::random_device{}()};
};

}  // namespace varnok
