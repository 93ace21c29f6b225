#pragma once
// The session's transport over ENet: one channel, reliable packets, a socket to wait on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/Transport.h"
#include "platform/EnetHandles.h"
#include "platform/Handles.h"

namespace varnok {

class EnetTransport : public Transport {
  public:
    // A CONNECT whose handshake is not completed frees its slot after this.
    static constexpr auto halfOpenLimit = std::chrono::milliseconds(1500);

    // Hosting: bound to `port` (0: one the system chooses) for `slots` peers, `perAddress`
    // of them from one address; else a client for one connection. Null when ENet cannot
    // make the host; throws SessionError when ENet cannot start at all.
    static std::unique_ptr<EnetTransport> make(bool hosting, std::uint16_t port, std::size_t slots,
                                               std::size_t perAddress);
    ~EnetTransport() override;

    PeerId connect(Endpoint to, std::uint32_t tag) override;
    int service(TransportEvent& event, int waitMs) override;
    bool nextEvent(TransportEvent& event) override;
    void send(PeerId to, std::span<const std::uint8_t> bytes) override;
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

  private:
    EnetTransport(EnetHost host, bool hosting, int epollFd);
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
};

}  // namespace varnok
