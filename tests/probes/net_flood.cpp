// A hostile machine for end-to-end tests on loopback: floods a hosting program for a
// number of seconds and prints what it sent.
//
//   net_flood query PORT SECONDS      valid QUERYs to the discovery port PORT, as fast as
//                                     one process sends them
//   net_flood messages PORT SECONDS   joins the session at PORT, then sends reliable
//                                     144-byte MESSAGEs as fast as ENet takes them
//
// It speaks the wire by hand, from the protocol page, and never leaves 127.0.0.1.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

const Bytes appId = {0xB9, 0x10, 0x5E, 0xBE, 0xF9, 0xAD, 0xA7, 0x41,
                     0xA8, 0x25, 0xAD, 0xD2, 0x9B, 0xC9, 0x5C, 0x34};
constexpr std::uint16_t version = 4;

void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int floodQueries(int port, double seconds) {
    Bytes q = appId;
    q.push_back(version >> 8);
    q.push_back(version & 0xFF);
    q.push_back(1);  // QUERY
    q.push_back(0);
    put32(q, 0x5EED);
    q.resize(160, 0);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const auto start = Clock::now();
    auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sent = 0;
    while (Clock::now() < end) {
        for (int i = 0; i < 256; ++i)
            if (sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                static_cast<ssize_t>(q.size()))
                ++sent;
        // Answers are read and dropped so that they do not fill this socket's buffer.
        std::uint8_t buf[256];
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("net_flood: %llu QUERYs in %.2f s, %.0f a second\n",
                static_cast<unsigned long long>(sent), took, sent / took);
    close(fd);
    return 0;
}

// A datagram of the session port before the connect: identifier, version, type, zeros to
// 24 bytes.
Bytes cookieDatagram(std::uint8_t type) {
    Bytes b = appId;
    b.push_back(version >> 8);
    b.push_back(version & 0xFF);
    b.push_back(type);
    b.resize(24, 0);
    return b;
}

// The host's cookie for the client's socket, asked from that socket; 0 when none came.
std::uint32_t askCookie(ENetHost* client, const ENetAddress& to) {
    Bytes q = cookieDatagram(3);
    for (int tries = 0; tries < 20; ++tries) {
        ENetBuffer out{q.data(), q.size()};
        enet_socket_send(client->socket, &to, &out, 1);
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(client->socket, &wait, 250) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE))
            continue;
        std::uint8_t buf[64];
        ENetBuffer in{buf, sizeof buf};
        ENetAddress from{};
        int n = enet_socket_receive(client->socket, &from, &in, 1);
        if (n == 24 && std::memcmp(buf, appId.data(), 16) == 0 && buf[18] == 4)
            return get32(buf + 20);
    }
    return 0;
}

int floodMessages(int port, double seconds) {
    if (enet_initialize() != 0) return 1;
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
    std::uint32_t cookie = client ? askCookie(client, a) : 0;
    ENetPeer* peer = cookie ? enet_host_connect(client, &a, 1, cookie) : nullptr;
    if (!peer) return 1;
    std::uint32_t me = 0, host = 0;
    auto joinBy = Clock::now() + std::chrono::seconds(5);
    ENetEvent ev;
    while (me == 0 && Clock::now() < joinBy) {
        if (enet_host_service(client, &ev, 10) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            Bytes hello = {1};
            hello.insert(hello.end(), appId.begin(), appId.end());
            hello.resize(hello.size() + 16, 0);  // any session
            hello.push_back(5);
            for (char c : std::string("Flood")) hello.push_back(static_cast<std::uint8_t>(c));
            enet_peer_send(
                peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            if (ev.packet->dataLength >= 9 && ev.packet->data[0] == 2) {
                me = get32(ev.packet->data + 1);
                host = get32(ev.packet->data + 5);
            }
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::fprintf(stderr, "net_flood: refused (%u)\n", ev.data);
            return 1;
        }
    }
    if (me == 0) {
        std::fprintf(stderr, "net_flood: no welcome\n");
        return 1;
    }
    std::printf("net_flood: joined as %08x\n", me);
    std::fflush(stdout);
    Bytes m = {3};
    put32(m, me);
    put32(m, host);
    m.resize(m.size() + 144, 0x42);
    const auto start = Clock::now();
    auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t queued = 0;
    while (Clock::now() < end) {
        // Keeps ENet's queue short: what it holds back is what the link does not take.
        for (int i = 0; i < 256 && enet_list_size(&peer->outgoingCommands) < 8192; ++i, ++queued)
            enet_peer_send(peer, 0,
                           enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
        while (enet_host_service(client, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                std::fprintf(stderr, "net_flood: the host let go (%u)\n", ev.data);
                end = Clock::now();
            }
        }
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("net_flood: %llu MESSAGEs queued in %.2f s, %.0f a second; %u bytes on the wire\n",
                static_cast<unsigned long long>(queued), took, queued / took,
                client->totalSentData);
    enet_peer_disconnect_now(peer, 1);
    enet_host_destroy(client);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: net_flood query|messages PORT SECONDS\n");
        return 2;
    }
    int port = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    if (std::strcmp(argv[1], "query") == 0) return floodQueries(port, seconds);
    if (std::strcmp(argv[1], "messages") == 0) return floodMessages(port, seconds);
    std::fprintf(stderr, "net_flood: unknown flood %s\n", argv[1]);
    return 2;
}
