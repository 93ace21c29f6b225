#pragma once
// The session's transport over ENet: one channel, reliable packets, a socket to wait on.
// Every datagram passes a screen before ENet sees it: fragments are never taken (no packet of
// the protocol needs them, and ENet allocates for what a fragment claims), and hosting, a
// CONNECT is taken only with the cookie this host gave its source address.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "net/SessionCookie.h"
#include "net/Transport.h"
#include "platform/EnetHandles.h"
#include "platform/Handles.h"

namespace varnok {

class EnetTransport : public Transport {
  public:
    // A CONNECT whose handshake is not completed frees its slot after this.
    static constexpr auto halfOpenLimit = std::chrono::milliseconds(1500);
    // A joining machine asks for its cookie again this often while no answer came.
    static constexpr auto cookieRetry = std::chrono::milliseconds(250);
    // Hosting: a handshake's VERIFY_CONNECT goes again at once when its machine shows it
    // has not taken it, at most this often.
    static constexpr std::uint32_t verifyAgainMs = 20;
    // What ENet may hold for one peer of packets not yet taken: the backlog of a 5 s stall
    // of the largest MESSAGEs, and no more.
    static constexpr std::size_t maxWaitingData = 320 * (1024 + 9);
    // The datagrams ENet reads at most in one service.
    static constexpr enet_uint32 readsPerService = 256;

    // Hosting: bound to `port` (0: one the system chooses) for `slots` peers, `perAddress`
    // of them from one address; else a client for one connection. Null when ENet cannot
    // make the host; throws SessionError when ENet cannot start at all.
    static std::unique_ptr<EnetTransport> make(bool hosting, std::uint16_t port, std::size_t slots,
                                               std::size_t perAddress);
    ~EnetTransport() override;

    PeerId connect(Endpoint to, std::uint32_t tag) override;
    int service(TransportEvent& event, int waitMs) override;
    bool nextEvent(TransportEvent& event) override;
    bool readLimited() const override { return readLimited_; }
    std::uint32_t datagramsReceived() const override { return host_->totalReceivedPackets; }
    void send(PeerId to, std::span<const std::uint8_t> bytes, Delivery how) override;
    void disconnect(PeerId peer, std::uint32_t reason) override;
    void disconnectLater(PeerId peer, std::uint32_t reason) override;
    void disconnectNow(PeerId peer, std::uint32_t reason) override;
    void setTimeout(PeerId peer, std::chrono::milliseconds least,
                    std::chrono::milliseconds most) override;
    Endpoint address(PeerId peer) const override;
    std::uint16_t port() const override { return host_->address.port; }
    int fd() const override { return epollFd_.get(); }
    void wakeFor(int otherFd) override;
    std::uint32_t bytesSent() const override { return host_->totalSentData; }
    std::uint32_t bytesReceived() const override { return host_->totalReceivedData; }
    std::optional<Endpoint> takeVersionRefusal() override;

  private:
    EnetTransport(EnetHost host, bool hosting, int epollFd);
    static int intercept(ENetHost* host, ENetEvent* event);
    // True when the datagram ENet just read is taken here or dropped.
    bool screen();
    bool screenCookieDatagram(Endpoint from, std::span<const std::uint8_t> bytes);
    void sendRaw(const ENetAddress& to, std::span<const std::uint8_t> bytes);
    void sendCookieRequest();
    // Hosting: a datagram from a machine whose handshake is under way, which it sends only
    // while it has not taken our VERIFY_CONNECT or our acknowledgement of it was lost.
    void noteHalfOpenHeard(ENetPeer* p);
    void sendVerifyAgain(ENetPeer* p);
    // Work the screen left for after ENet's service: peers that sent fragments, a connect
    // whose cookie came.
    void afterService();
    int serviceOnce(ENetEvent& ev, enet_uint32 waitMs);
    void dropCookieWait(PeerId peer);
    ENetPeer* find(PeerId id) const;
    PeerId forget(ENetPeer* p);
    // Turns ENet's event into ours; false for one the session never needs to see.
    bool translate(const ENetEvent& ev, TransportEvent& event);
    // Hosting: drops handshakes that are not completed in time and a second handshake under
    // way from one address.
    void sweepHalfOpen();
    bool halfOpenFrom(enet_uint32 address, const ENetPeer* except) const;

    using Clock = std::chrono::steady_clock;
    EnetHost host_;
    bool hosting_;
    Fd epollFd_;
    struct Known {
        PeerId id;
        ENetPeer* peer;
    };
    std::vector<Known> known_;
    PeerId nextId_ = 1;
    EnetPacket packet_;  // the packet of the last receive event
    struct Connecting {
        ENetPeer* peer;
        enet_uint32 connectId;
        Clock::time_point since;
    };
    // Hosting: CONNECTs whose handshake is under way (no connect event yet).
    std::vector<Connecting> halfOpen_;
    std::optional<CookieJar> cookies_;  // hosting
    // Joining: the connection waiting for its cookie before its CONNECT can go.
    struct CookieWait {
        PeerId id;
        ENetAddress to;
        Clock::time_point sentAt;
        std::optional<std::uint32_t> cookie;
        Clock::duration roundTrip{};  // from the last request to the cookie
        bool otherVersion = false;
    };
    std::optional<CookieWait> cookieWait_;
    // Peers whose datagrams held fragments: let go after the service.
    std::vector<ENetPeer*> offenders_;
    // Hosting: handshakes whose machine sent again: their VERIFY_CONNECT goes again.
    std::vector<ENetPeer*> heardHalfOpen_;
    // Events of this transport's own, given before ENet's.
    std::deque<TransportEvent> ownEvents_;
    std::optional<Endpoint> versionRefused_;
    bool readLimited_ = false;
};

}  // namespace varnok
