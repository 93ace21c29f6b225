#pragma once
// Discovery's datagrams over a UDP socket, and what the machine knows of its interfaces and
// of host names.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Transport.h"
#include "platform/Handles.h"

namespace varnok {

class UdpSocket : public DatagramSocket {
  public:
    // Bound to `port` on every interface with SO_REUSEADDR; null when it cannot be bound.
    static std::unique_ptr<UdpSocket> listen(std::uint16_t port);
    // On a port of the system's choosing, allowed to broadcast.
    static std::unique_ptr<UdpSocket> searcher();
    ~UdpSocket() override = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void sendTo(Endpoint to, std::span<const std::uint8_t> bytes) override;
    std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer, Endpoint& from) override;
    void wait(int waitMs) override;
    int fd() const override { return fd_.get(); }

  private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    Fd fd_;
};

// The broadcast address of each local IPv4 interface that has one.
std::vector<std::uint32_t> interfaceBroadcasts();
// A dotted address or a host name's first IPv4 address.
std::optional<std::uint32_t> resolveIpv4(const std::string& host);

}  // namespace varnok
