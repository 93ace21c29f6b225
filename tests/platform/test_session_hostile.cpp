// Machines that do not follow the protocol: a raw ENet peer and a raw UDP socket speak to
// a hosting session, which must refuse them with the right reason and stay usable.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/Discovery.h"
#include "platform/SessionProtocol.h"
#include "test_session_kit.h"

namespace varnok {
namespace {

using namespace testkit;
using std::chrono::milliseconds;

struct RawPeerCase {
    const char* what;
    int port;
    std::uint32_t tag;
    std::vector<std::uint8_t> (*firstPacket)();  // null: send nothing
    std::uint32_t reason;
};

proto::Bytes helloWithWrongInstance() {
    proto::Guid g{};
    g[0] = 1;
    return proto::encodeHello(g, "Eve");
}
proto::Bytes helloWithWrongIdentifier() {
    proto::Bytes b = proto::encodeHello(proto::Guid{}, "Eve");
    b[1] ^= 0xFF;
    return b;
}
proto::Bytes messageFirst() {
    std::uint8_t d[] = {1};
    return proto::encodeMessage(1, 2, d);
}
proto::Bytes truncatedHello() {
    proto::Bytes b = proto::encodeHello(proto::Guid{}, "Eve");
    b.pop_back();
    return b;
}
proto::Bytes helloOfBadUtf8() {
    proto::Bytes b = proto::encodeHello(proto::Guid{}, "Eve");
    b.back() = 0xFE;
    return b;
}

class RawPeer : public ::testing::TestWithParam<RawPeerCase> {};

// Connects a raw ENet client and returns the reason of the host's disconnect.
std::optional<std::uint32_t> refusal(const RawPeerCase& c) {
    enet_initialize();
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(c.port)};
    ENetPeer* peer = enet_host_connect(client, &a, 1, c.tag);
    std::optional<std::uint32_t> reason;
    auto end = Clock::now() + milliseconds(6000);
    ENetEvent ev;
    while (!reason && Clock::now() < end) {
        if (enet_host_service(client, &ev, 10) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT && c.firstPacket) {
            proto::Bytes b = c.firstPacket();
            enet_peer_send(peer, 0,
                           enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(client);
        }
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) reason = ev.data;
    }
    enet_host_destroy(client);
    return reason;
}

TEST_P(RawPeer, IsRefusedAndTheHostStillTakesAJoin) {
    const RawPeerCase& c = GetParam();
    Session host, guest;
    Recorder hostEvents(host);
    openWith(host, hostLobby(c.port));
    {
        Pump pump(host);
        EXPECT_EQ(refusal(c), c.reason);
        openWith(guest, addressLobby(c.port));
    }
    EXPECT_EQ(hostEvents.events, (std::vector<std::string>{"add 1", "add 2"}));
    EXPECT_EQ(host.players().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Session, RawPeer,
    ::testing::Values(
        RawPeerCase{"version1Tag", 21200, 0x56520001, nullptr, proto::reasonVersion},
        RawPeerCase{"version3Tag", 21205, 0x56520003, nullptr, proto::reasonVersion},
        RawPeerCase{"noHello", 21210, proto::connectTag, nullptr, proto::reasonBadHello},
        RawPeerCase{"wrongInstance", 21220, proto::connectTag, helloWithWrongInstance,
                    proto::reasonBadHello},
        RawPeerCase{"wrongIdentifier", 21230, proto::connectTag, helloWithWrongIdentifier,
                    proto::reasonBadHello},
        RawPeerCase{"messageFirst", 21240, proto::connectTag, messageFirst, proto::reasonBadHello},
        RawPeerCase{"truncatedHello", 21250, proto::connectTag, truncatedHello,
                    proto::reasonBadHello},
        RawPeerCase{"badUtf8Hello", 21260, proto::connectTag, helloOfBadUtf8,
                    proto::reasonBadHello}),
    [](const auto& info) { return std::string(info.param.what); });

// A plain UDP socket on loopback that sends datagrams and reads what comes back.
class UdpProbe {
  public:
    UdpProbe() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~UdpProbe() { close(fd_); }
    void send(int port, const std::vector<std::uint8_t>& b) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram that arrives while `s` is serviced for the given time.
    std::vector<std::vector<std::uint8_t>> answers(Session& s, milliseconds during) {
        std::vector<std::vector<std::uint8_t>> out;
        auto end = Clock::now() + during;
        while (Clock::now() < end) {
            s.service();
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            std::uint8_t buf[2048];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n >= 0) out.emplace_back(buf, buf + n);
        }
        return out;
    }

  private:
    int fd_;
};

TEST(Session, MalformedDatagramsOnEitherPortAreIgnored) {
    const int port = 21270;
    Session host, guest;
    openWith(host, hostLobby(port, "Host", ";session=Duel"));
    UdpProbe probe;
    proto::Bytes query = proto::encodeQuery(0xC0FFEE);
    std::vector<proto::Bytes> junk = {{}, {1}, proto::Bytes(159, 0), proto::Bytes(4000, 0xFF)};
    junk.push_back(query), junk.back().push_back(0);           // 161 bytes
    junk.push_back(query), junk.back()[18] = proto::typeInfo;  // not a QUERY
    junk.push_back(query), junk.back()[17] = 1;                // the earlier version
    junk.push_back(query), junk.back()[5] ^= 1;                // another program
    junk.push_back(query), junk.back().resize(159);
    for (const proto::Bytes& b : junk) {
        probe.send(port + 1, b);
        probe.send(port, b);  // the ENet port must shrug them off too
    }
    EXPECT_TRUE(probe.answers(host, milliseconds(300)).empty());

    probe.send(port + 1, query);
    auto answers = probe.answers(host, milliseconds(300));
    ASSERT_EQ(answers.size(), 1u);
    auto info = proto::decodeInfo(answers[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->nonce, 0xC0FFEEu);
    EXPECT_TRUE(info->joinable);
    EXPECT_EQ(info->port, port);
    EXPECT_EQ(info->sessionName, "Duel");
    EXPECT_EQ(info->players, (std::vector<std::string>{"Host"}));

    {
        Pump pump(host);
        openWith(guest, searchLobby(port));
    }
    probe.send(port + 1, query);
    answers = probe.answers(host, milliseconds(300));
    ASSERT_EQ(answers.size(), 1u);
    info = proto::decodeInfo(answers[0]);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->joinable);
    EXPECT_EQ(info->players, (std::vector<std::string>{"Host", "Guest"}));
}

TEST(Session, HostsSharingADiscoveryPortAllAnswer) {
    Session a, b;
    openWith(a, "mode=create;player=A;session=One;port=21280;discovery=21289");
    openWith(b, "mode=create;player=B;session=Two;port=21281;discovery=21289");
    DiscoverySearch search;
    ASSERT_TRUE(search.start({0x7FFFFFFF}, 21289));  // 127.255.255.255
    while (search.poll(5)) {
        a.service();
        b.service();
    }
    std::vector<std::string> names;
    for (const FoundSession& f : search.found()) names.push_back(f.info.sessionName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));  // three queries each, merged
}

}  // namespace
}  // namespace varnok
