/*
 * Connects the Network interface to the real machine by passing its calls on to ENet transports,
 * UDP sockets and the address functions.
 */
#include "platform/SystemNetwork.h"

#include "platform/EnetTransport.h"
#include "platform/UdpSocket.h"

namespace varnok {

namespace {

class SystemNetwork : public Network {
  public:
    std::unique_ptr<Transport> host(std::uint16_t port, std::size_t slots,
                                    std::size_t perAddress) override {
        return EnetTransport::make(true, port, slots, perAddress);
    }
    // A client needs no port of its own choosing and talks to one machine, hence port 0 and a
    // single slot.
    std::unique_ptr<Transport> client() override { return EnetTransport::make(false, 0, 1, 1); }
    std::unique_ptr<DatagramSocket> listen(std::uint16_t port) override {
        return UdpSocket::listen(port);
    }
    std::unique_ptr<DatagramSocket> searcher() override { return UdpSocket::searcher(); }
    std::vector<std::uint32_t> interfaceBroadcasts() override {
        // Without varnok:: the method would call itself without end.
        return varnok::interfaceBroadcasts();
    }
    std::optional<std::uint32_t> resolveIpv4(const std::string& host) override {
        return varnok::resolveIpv4(host);
    }
};

}  // namespace

std::unique_ptr<Network> systemNetwork() {
    return std::make_unique<SystemNetwork>();
}

}  // namespace varnok
