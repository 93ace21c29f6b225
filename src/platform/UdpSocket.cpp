/*
 * Sends and receives IPv4 datagrams without blocking, and looks up local broadcast addresses and
 * host names. Addresses and ports are in host byte order throughout and change to network order
 * only at the system calls. Since receiving returns at once, a caller waits first and then reads
 * until nothing is left.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace varnok {

namespace {

int udpSocket() {
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

sockaddr_in toSockaddr(Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.ip);
    a.sin_port = htons(e.port);
    return a;
}

}  // namespace

std::unique_ptr<UdpSocket> UdpSocket::listen(std::uint16_t port) {
    int fd = udpSocket();
    if (fd < 0) return nullptr;
    // Owned from here on, so the early return below also gives up the descriptor.
    std::unique_ptr<UdpSocket> s(new UdpSocket(fd));
    int one = 1;
    sockaddr_in a = toSockaddr({INADDR_ANY, port});
    // The option must be set before bind, which is what consults it.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return nullptr;
    return s;
}

std::unique_ptr<UdpSocket> UdpSocket::searcher() {
    int fd = udpSocket();
    if (fd < 0) return nullptr;
    int one = 1;
    // Without this the system refuses sends to a broadcast address. No bind follows, so the first
    // send picks the port.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    return std::unique_ptr<UdpSocket>(new UdpSocket(fd));
}

void UdpSocket::sendTo(Endpoint to, std::span<const std::uint8_t> bytes) {
    sockaddr_in a = toSockaddr(to);
    sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

std::optional<std::size_t> UdpSocket::receiveFrom(std::span<std::uint8_t> buffer, Endpoint& from) {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        // MSG_TRUNC returns the datagram's full length: 600 bytes into a 512-byte buffer give 600,
        // so the result can exceed the buffer. An empty datagram gives 0, not nullopt.
        ssize_t n = recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                             reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) return std::nullopt;
        if (len < sizeof a || a.sin_family != AF_INET) continue;
        from = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
        return static_cast<std::size_t>(n);
    }
}

void UdpSocket::wait(int waitMs) {
    // A negative timeout would make poll wait forever, hence the clamp to 0.
    pollfd p{fd_.get(), POLLIN, 0};
    ::poll(&p, 1, std::max(waitMs, 0));
}

std::vector<std::uint32_t> interfaceBroadcasts() {
    std::vector<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
            continue;
        auto* b = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
        std::uint32_t ip = ntohl(b->sin_addr.s_addr);
        // Two interfaces on one subnet share a broadcast address, which is listed once.
        if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
    }
    freeifaddrs(list);
    return out;
}

std::optional<std::uint32_t> resolveIpv4(const std::string& host) {
    // A dotted address needs no resolver call, which could block.
    if (auto ip = parseDottedIpv4(host)) return ip;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    std::uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return ip;
}

}  // namespace varnok
