// A hostile machine for end-to-end tests on loopback: floods a hosting program for a
// number of seconds and prints what it sent.
//
//   net_flood query PORT SECONDS      valid QUERYs to the discovery port PORT, as fast as
//                                     one process sends them
//   net_flood messages PORT SECONDS   joins the session at PORT, then sends reliable
//                                     144-byte MESSAGEs as fast as ENet takes them
//   net_flood cheat PORT SECONDS KIND joins the session at PORT and sends one state a frame
//                                     step that claims what no controls can do: KIND shell
//                                     (its shell on the host's tank, a new shot each time),
//                                     ram (its tank on the host's tank) or score (a score of
//                                     a billion for the host's player); it prints how often
//                                     the host's tank started again and the host's score for
//                                     it, from the host's own messages
//
// It speaks the wire by hand, from the protocol page, and never leaves 127.0.0.1.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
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
constexpr std::uint16_t version = 5;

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

// A machine joined to the host at 127.0.0.1:port; `me` is 0 where the join failed.
struct Joined {
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    std::uint32_t me = 0, host = 0;
};

// Joins as `name`, as a real joiner does: the cookie, the connect, HELLO, then WELCOME.
Joined join(int port, const std::string& name) {
    Joined j;
    if (enet_initialize() != 0) return j;
    j.client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
    std::uint32_t cookie = j.client ? askCookie(j.client, a) : 0;
    j.peer = cookie ? enet_host_connect(j.client, &a, 1, cookie) : nullptr;
    if (!j.peer) return j;
    auto joinBy = Clock::now() + std::chrono::seconds(5);
    ENetEvent ev;
    while (j.me == 0 && Clock::now() < joinBy) {
        if (enet_host_service(j.client, &ev, 10) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            Bytes hello = {1};
            hello.insert(hello.end(), appId.begin(), appId.end());
            hello.resize(hello.size() + 16, 0);  // any session
            hello.push_back(static_cast<std::uint8_t>(name.size()));
            for (char c : name) hello.push_back(static_cast<std::uint8_t>(c));
            enet_peer_send(
                j.peer, 0,
                enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            if (ev.packet->dataLength >= 9 && ev.packet->data[0] == 2) {
                j.me = get32(ev.packet->data + 1);
                j.host = get32(ev.packet->data + 5);
            }
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::fprintf(stderr, "net_flood: refused (%u)\n", ev.data);
            return j;
        }
    }
    if (j.me == 0) std::fprintf(stderr, "net_flood: no welcome\n");
    return j;
}

int floodMessages(int port, double seconds) {
    const Joined j = join(port, "Flood");
    if (j.me == 0) return 1;
    ENetHost* client = j.client;
    ENetPeer* peer = j.peer;
    const std::uint32_t me = j.me, host = j.host;
    ENetEvent ev;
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

// Little-endian fields of a state message (the game's own layout).
void putLe(Bytes& b, std::size_t off, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t getLe(const std::uint8_t* p, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}
double getF64(const std::uint8_t* p) {
    return std::bit_cast<double>(getLe(p, 8));
}

// Joins as "Cheat" and sends a state each 19 ms for `seconds`, every one an impossible claim.
int cheat(int port, double seconds, const std::string& kind) {
    if (kind != "shell" && kind != "ram" && kind != "score") return 2;
    const Joined j = join(port, "Cheat");
    if (j.me == 0) return 1;
    ENetHost* client = j.client;
    ENetPeer* peer = j.peer;
    const std::uint32_t me = j.me, host = j.host;
    ENetEvent ev;
    std::printf("net_flood: joined as %08x to cheat (%s)\n", me, kind.c_str());
    std::fflush(stdout);

    // What the host's messages say: its tank, and the score it gives us.
    bool heard = false;
    double hx = 320, hy = 300;
    std::uint16_t hostStep = 0;
    std::uint32_t restarts = 0, scoredUs = 0, hostMessages = 0;
    std::uint16_t step = 0, shot = 0;
    std::uint64_t sent = 0;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = start;
    while (Clock::now() < end) {
        while (enet_host_service(client, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                std::fprintf(stderr, "net_flood: the host let go (%u)\n", ev.data);
                return 1;
            }
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const std::uint8_t* d = ev.packet->data + 9;
            if (ev.packet->dataLength == 9 + 144 && ev.packet->data[0] == 3 &&
                getLe(d + 4, 4) == 0) {
                const double x = getF64(d + 40), y = getF64(d + 48);
                // A jump no drive makes is a start anew.
                if (heard && std::hypot(x - hx, y - hy) > 20) ++restarts;
                heard = true;
                hx = x;
                hy = y;
                scoredUs = static_cast<std::uint32_t>(getLe(d + 124, 4));
                hostStep = static_cast<std::uint16_t>(getLe(d + 136, 2));
                ++hostMessages;
            }
            enet_packet_destroy(ev.packet);
        }
        if (!heard || Clock::now() < next) continue;
        next += std::chrono::microseconds(19011);
        // An honest-looking state of its own tank, at rest in the middle, and the claim.
        Bytes m(144, 0);
        putLe(m, 0, 1, 4);
        for (std::size_t off : {40u, 56u})
            putLe(m, off + 0, std::bit_cast<std::uint64_t>(off == 40 ? hx : 320.0), 8);
        putLe(m, 48, std::bit_cast<std::uint64_t>(hy), 8);
        putLe(m, 64, std::bit_cast<std::uint64_t>(300.0), 8);
        putLe(m, 96, static_cast<std::uint32_t>(-64), 4);
        putLe(m, 112, 100, 4);
        putLe(m, 116, 100, 4);
        putLe(m, 124, scoredUs, 4);
        // The first state is honest: a first message may place a tank and shell anywhere.
        if (step == 0) {
        } else if (kind == "shell") {
            if (++shot == 0) shot = 1;
            putLe(m, 24, std::bit_cast<std::uint64_t>(hx + 3), 8);
            putLe(m, 32, std::bit_cast<std::uint64_t>(hy), 8);
            putLe(m, 100, static_cast<std::uint32_t>(-64), 4);
        } else if (kind == "ram") {
            putLe(m, 56, std::bit_cast<std::uint64_t>(hx + 3), 8);
            putLe(m, 64, std::bit_cast<std::uint64_t>(hy), 8);
        } else if (kind == "score") {
            putLe(m, 120, 1'000'000'000, 4);
        }
        putLe(m, 136, ++step, 2);
        putLe(m, 138, hostStep, 2);
        putLe(m, 140, shot, 2);
        Bytes packet = {3};
        put32(packet, me);
        put32(packet, host);
        packet.insert(packet.end(), m.begin(), m.end());
        enet_peer_send(peer, 0,
                       enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        ++sent;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "net_flood: cheat %s: %llu states in %.2f s; the host sent %u, its tank started "
        "again %u times, it gave us %u points\n",
        kind.c_str(), static_cast<unsigned long long>(sent), took, hostMessages, restarts,
        scoredUs);
    enet_peer_disconnect_now(peer, 1);
    enet_host_destroy(client);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "cheat") == 0)
        return cheat(std::atoi(argv[2]), std::atof(argv[3]), argv[4]);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: net_flood query|messages PORT SECONDS | cheat PORT SECONDS "
                     "shell|ram|score\n");
        return 2;
    }
    int port = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    if (std::strcmp(argv[1], "query") == 0) return floodQueries(port, seconds);
    if (std::strcmp(argv[1], "messages") == 0) return floodMessages(port, seconds);
    std::fprintf(stderr, "net_flood: unknown flood %s\n", argv[1]);
    return 2;
}
