#pragma once
// What the session and discovery need from the machine's network, so that their rules run
// over ENet and UDP in the program and over a loopback in tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Endpoint.h"

namespace varnok {

// A connection of a transport; 0 names none. A number is never reused by one transport.
using PeerId = std::uint32_t;

// How a packet goes: reliable ones arrive once each, in the order sent, each waiting for
// those before it; a newest-only one (a state that the next one replaces) may be lost,
// or overtaken by a later one, and never waits for a lost one to come again.
enum class Delivery : std::uint8_t { reliable, newestOnly, other };

struct TransportEvent {
    enum class Type { connect, receive, disconnect };
    Type type = Type::connect;
    PeerId peer = 0;
    // connect: the tag the peer connected with (a transport that proves the peer's address
    // first carries a cookie in its place, and reports this version's tag for a proven
    // one); disconnect: its reason (0: lost or timed out).
    std::uint32_t data = 0;
    // receive: the packet, valid until the transport's next service() or nextEvent().
    std::span<const std::uint8_t> packet;
    // receive: how it came (other: a way of sending that the protocol never uses).
    Delivery delivery = Delivery::reliable;
};

// Packets to and from peers over one socket, reliable and ordered or newest-only.
class Transport {
  public:
    virtual ~Transport() = default;
    // Starts a connection to `to`; its connect event follows once the peer has accepted.
    // 0 when no connection can be started. A host of another version may end it at once with
    // a disconnect of reason proto::reasonVersion.
    virtual PeerId connect(Endpoint to, std::uint32_t tag) = 0;
    // Reads the socket, waiting up to waitMs for something, and takes the first event:
    // 1 with an event, 0 without, -1 when the network failed.
    virtual int service(TransportEvent& event, int waitMs) = 0;
    // Takes the next event of what was read already, without reading more.
    virtual bool nextEvent(TransportEvent& event) = 0;
    // Whether the last service() stopped reading at its limit: more may wait.
    virtual bool readLimited() const = 0;
    // Datagrams (packets) that reached the transport since it was made, whatever became of
    // them: the session sees a flood by it.
    virtual std::uint32_t datagramsReceived() const = 0;
    // On the one channel, as `how` says; flushed at once.
    virtual void send(PeerId to, std::span<const std::uint8_t> bytes,
                      Delivery how = Delivery::reliable) = 0;
    // Tells the peer `reason` at once; a disconnect event follows its acknowledgement or
    // time-out.
    virtual void disconnect(PeerId peer, std::uint32_t reason) = 0;
    // As disconnect, after what is queued for the peer has gone.
    virtual void disconnectLater(PeerId peer, std::uint32_t reason) = 0;
    // Tells the peer once, without waiting; no event follows.
    virtual void disconnectNow(PeerId peer, std::uint32_t reason) = 0;
    // A peer that does not acknowledge is disconnected (reason 0) after between `least` and
    // `most` without an answer.
    virtual void setTimeout(PeerId peer, std::chrono::milliseconds least,
                            std::chrono::milliseconds most) = 0;
    virtual Endpoint address(PeerId peer) const = 0;
    // The port this transport is bound to.
    virtual std::uint16_t port() const = 0;
    // Readable when the transport or any socket given to wakeFor() has something; -1: none.
    virtual int fd() const = 0;
    virtual void wakeFor(int otherFd) = 0;
    // Bytes on the wire since the transport was made, for benchmarks.
    virtual std::uint32_t bytesSent() const = 0;
    virtual std::uint32_t bytesReceived() const = 0;
    // Hosting: the source of a join refused since the last call for another version of the
    // protocol, where the transport refuses it before any connect event.
    virtual std::optional<Endpoint> takeVersionRefusal() { return std::nullopt; }
};

// A UDP socket, never blocking.
class DatagramSocket {
  public:
    virtual ~DatagramSocket() = default;
    virtual void sendTo(Endpoint to, std::span<const std::uint8_t> bytes) = 0;
    // The next datagram waiting, cut to the buffer: its whole length and its source; nothing
    // when none waits.
    virtual std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer,
                                                   Endpoint& from) = 0;
    // Waits up to waitMs for a datagram.
    virtual void wait(int waitMs) = 0;
    virtual int fd() const = 0;
};

// The machine's network: where transports and sockets come from.
class Network {
  public:
    virtual ~Network() = default;
    // A transport bound to `port` on every interface, for up to `slots` peers with at most
    // `perAddress` from one address; null when the port cannot be bound.
    virtual std::unique_ptr<Transport> host(std::uint16_t port, std::size_t slots,
                                            std::size_t perAddress) = 0;
    // A transport for one connection out; null when none can be made.
    virtual std::unique_ptr<Transport> client() = 0;
    // A socket bound to `port` on every interface and shared, so that several hosts on one
    // machine all hear a broadcast; null when it cannot be bound.
    virtual std::unique_ptr<DatagramSocket> listen(std::uint16_t port) = 0;
    // A socket on a port of the system's choosing that may send broadcasts.
    virtual std::unique_ptr<DatagramSocket> searcher() = 0;
    // The broadcast address of each local IPv4 interface that has one.
    virtual std::vector<std::uint32_t> interfaceBroadcasts() = 0;
    // A dotted address or a host name's first IPv4 address.
    virtual std::optional<std::uint32_t> resolveIpv4(const std::string& host) = 0;
};

}  // namespace varnok
