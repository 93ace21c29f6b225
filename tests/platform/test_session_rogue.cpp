// A rogue ENet host that answers a join wrongly, and a joined raw ENet peer that sends
// messages in ways the protocol does not: the joining side must fail with an error and stay
// closed; the host must drop what does not come as the protocol sends it and keep going. (Junk and
// floods from a joined peer are tested over the loopback in tests/net.)
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "EnetSessionKit.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

void sendRaw(ENetHost* host, ENetPeer* to, const proto::Bytes& b) {
    enet_peer_send(to, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
}

// A MESSAGE built by hand, so that any data size can be sent.
proto::Bytes rawMessage(std::uint32_t from, std::uint32_t to, std::size_t dataSize) {
    proto::Bytes b = {3};
    for (std::uint32_t v : {from, to})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    b.resize(b.size() + dataSize, 0x55);
    return b;
}

// An ENet host on loopback, serviced on a thread of its own, that sends its packets to
// whoever connects (or disconnects it with a reason).
class RogueHost {
  public:
    RogueHost(int port, std::vector<proto::Bytes> packets, std::uint32_t disconnectReason = 0)
        : packets_(std::move(packets)), reason_(disconnectReason) {
        enet_initialize();
        ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
        host_ = enet_host_create(&a, 2, 1, 0, 0);
        host_->intercept = answerAnyCookie;
        thread_ = std::thread([this] {
            ENetEvent ev;
            while (!stop_) {
                if (enet_host_service(host_, &ev, 5) <= 0) continue;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                if (ev.type != ENET_EVENT_TYPE_CONNECT) continue;
                for (const proto::Bytes& b : packets_) sendRaw(host_, ev.peer, b);
                if (reason_) enet_peer_disconnect(ev.peer, reason_);
            }
        });
    }
    ~RogueHost() {
        stop_ = true;
        thread_.join();
        enet_host_destroy(host_);
    }
    bool ok() const { return host_ != nullptr; }

  private:
    std::vector<proto::Bytes> packets_;
    std::uint32_t reason_;
    ENetHost* host_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct RogueCase {
    const char* what;
    std::vector<proto::Bytes> packets;
    std::uint32_t reason;
    const char* says;  // part of the error
};

proto::Welcome goodWelcome() {
    return {7, 9, "Test", "Host"};
}
proto::Bytes welcomeWith(void (*change)(proto::Welcome&)) {
    proto::Welcome w = goodWelcome();
    change(w);
    return proto::encodeWelcome(w);
}

std::vector<RogueCase> rogueCases() {
    proto::Bytes trailing = proto::encodeWelcome(goodWelcome());
    trailing.push_back(0);
    proto::Bytes badUtf8 = proto::encodeWelcome(goodWelcome());
    badUtf8.back() = 0xFF;  // the last byte of the host's name
    proto::Bytes truncated = proto::encodeWelcome(goodWelcome());
    truncated.pop_back();
    std::vector<RogueCase> cases = {
        {"silent", {}, 0, "no welcome within 3 seconds"},
        {"garbage", {{0xFF}}, 0, "no valid welcome"},
        {"empty", {{}}, 0, "no valid welcome"},
        // A packet of fragments is never taken: the host is let go.
        {"huge", {proto::Bytes(64 * 1024, 0x02)}, 0, "the connection was lost"},
        {"messageFirst", {rawMessage(9, 7, 1)}, 0, "no valid welcome"},
        {"zeroYourId",
         {welcomeWith([](proto::Welcome& w) { w.yourId = 0; })},
         0,
         "invalid player identifiers"},
        {"zeroHostId",
         {welcomeWith([](proto::Welcome& w) { w.hostId = 0; })},
         0,
         "invalid player identifiers"},
        {"equalIds",
         {welcomeWith([](proto::Welcome& w) { w.hostId = w.yourId; })},
         0,
         "invalid player identifiers"},
        {"trailingByte", {trailing}, 0, "no valid welcome"},
        {"truncated", {truncated}, 0, "no valid welcome"},
        {"badUtf8Name", {badUtf8}, 0, "no valid welcome"},
        {"refused", {}, proto::reasonBadHello, "refused the join"},
    };
    return cases;
}

class RogueHostJoin : public ::testing::TestWithParam<RogueCase> {};

TEST_P(RogueHostJoin, FailsWithAnErrorAndStaysClosed) {
    const RogueCase& c = GetParam();
    const int port = freePortPair();
    RogueHost rogue(port, c.packets, c.reason);
    ASSERT_TRUE(rogue.ok());
    EnetSession guest;
    Recorder events(guest);
    auto start = Clock::now();
    try {
        openWith(guest, addressLobby(port));
        FAIL() << "joined a rogue host";
    } catch (const SessionError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("at 127.0.0.1:" + std::to_string(port) + ": "), std::string::npos)
            << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
    EXPECT_LT(Clock::now() - start, milliseconds(4500));
    EXPECT_FALSE(guest.isOpen());
    EXPECT_TRUE(guest.players().empty());
    EXPECT_TRUE(events.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Session, RogueHostJoin, ::testing::ValuesIn(rogueCases()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Session, AHostOfAnotherVersionRefusesTheCookieRequestAndTheJoinSaysSo) {
    // A plain socket on the session port answers every request with OTHER VERSION in the
    // words of a later version, as a host of that version would.
    const int port = freePortPair();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    timeval tick{0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    std::thread host([&] {
        proto::Bytes refusal = proto::encodeOtherVersion();
        refusal[17] = 9;
        while (!stop) {
            std::uint8_t buf[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0 || !proto::decodeCookieRequest({buf, static_cast<std::size_t>(n)})) continue;
            ++requests;
            sendto(fd, refusal.data(), refusal.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    EnetSession guest;
    auto start = Clock::now();
    std::string error;
    try {
        openWith(guest, addressLobby(port));
    } catch (const SessionError& e) {
        error = e.what();
    }
    stop = true;
    host.join();
    close(fd);
    EXPECT_NE(error.find("the host runs another version"), std::string::npos) << error;
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_GE(requests, 1);
    EXPECT_FALSE(guest.isOpen());
}

TEST(Session, ControlCharactersInTheHostsNameAreDropped) {
    proto::Welcome w = goodWelcome();
    w.hostName = "H\x01os\x1bt";
    const int port = freePortPair();
    RogueHost rogue(port, {proto::encodeWelcome(w)});
    EnetSession guest;
    openWith(guest, addressLobby(port));
    ASSERT_EQ(guest.players().size(), 2u);
    EXPECT_EQ(guest.players()[1].name, "Host");
    EXPECT_EQ(guest.players()[1].id, 9u);
    EXPECT_EQ(guest.players()[0].id, 7u);
    guest.close();
}

// A raw client joined to a hosting session, to send it what a hostile peer would.
struct JoinedRaw {
    // The host is serviced while the client asks for its cookie.
    JoinedRaw(int port, Session& host) {
        Pump pump(host);
        enet_initialize();
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
        peer = cookieConnect(client, a);
    }
    ~JoinedRaw() {
        if (peer) enet_peer_reset(peer);
        enet_host_destroy(client);
    }
    // Services the client; true once the WELCOME has come.
    bool pump() {
        ENetEvent ev;
        while (enet_host_service(client, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT)
                sendRaw(client, peer, proto::encodeHello(proto::Guid{}, "Raw"));
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            if (!welcome)
                welcome = proto::decodeWelcome({ev.packet->data, ev.packet->dataLength});
            else
                arrived.push_back({ev.packet->data[ev.packet->dataLength - 1], ev.packet->flags});
            enet_packet_destroy(ev.packet);
        }
        return welcome.has_value();
    }
    void send(const proto::Bytes& b, enet_uint32 flags) {
        enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), flags));
    }
    proto::Bytes frame(std::uint8_t mark) const {
        proto::Bytes b = rawMessage(welcome->yourId, welcome->hostId, 144);
        b.back() = mark;
        return b;
    }
    ENetHost* client;
    ENetPeer* peer;
    std::optional<proto::Welcome> welcome;
    // What came after the WELCOME: each packet's last byte and its ENet flags.
    std::vector<std::pair<std::uint8_t, enet_uint32>> arrived;
};

// A hosting session with a raw client joined to it.
class JoinedHost : public ::testing::Test {
  protected:
    void SetUp() override {
        openWith(host, hostLobby(port));
        raw_.emplace(port, host);
        ASSERT_TRUE(raw_->peer);
        ASSERT_TRUE(serviceUntil({&host}, [&] { return raw_->pump(); }));
    }
    const int port = freePortPair();
    EnetSession host;
    std::optional<JoinedRaw> raw_;
};

// A state message goes unsequenced, so that a lost one holds none back; a reliable MESSAGE
// still goes reliable.
TEST_F(JoinedHost, NewestOnlyMessagesGoUnsequencedAndReliableOnesReliable) {
    JoinedRaw& raw = *raw_;
    const std::uint8_t newest[] = {1, 2, 1}, reliable[] = {1, 2, 2};
    host.send(raw.welcome->yourId, newest, sizeof newest, Delivery::newestOnly);
    host.send(raw.welcome->yourId, reliable, sizeof reliable, Delivery::reliable);
    ASSERT_TRUE(serviceUntil({&host}, [&] {
        raw.pump();
        return raw.arrived.size() >= 2;
    }));
    std::sort(raw.arrived.begin(), raw.arrived.end());
    ASSERT_EQ(raw.arrived.size(), 2u);
    EXPECT_EQ(raw.arrived[0].second & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED),
              enet_uint32{ENET_PACKET_FLAG_UNSEQUENCED});
    EXPECT_EQ(raw.arrived[1].second & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED),
              enet_uint32{ENET_PACKET_FLAG_RELIABLE});
}

// ENet drops what it has read and not yet handed on when the leave comes: the leave must come
// after the last newest-only message has been read, however seldom the other side reads.
TEST_F(JoinedHost, ALeaveComesAfterTheLastNewestOnlyMessage) {
    JoinedRaw& raw = *raw_;
    const std::uint8_t last[] = {1, 2, 7};
    host.send(raw.welcome->yourId, last, sizeof last, Delivery::newestOnly);
    std::thread leaving([&] { host.close(); });
    std::vector<std::string> seen;
    const auto end = Clock::now() + milliseconds(4000);
    while (Clock::now() < end && (seen.empty() || seen.back() != "left")) {
        // Read seldom, so that the message and the leave would come in one read.
        std::this_thread::sleep_for(milliseconds(40));
        ENetEvent ev;
        while (enet_host_service(raw.client, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                seen.push_back("message " +
                               std::to_string(ev.packet->data[ev.packet->dataLength - 1]));
                enet_packet_destroy(ev.packet);
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                seen.push_back("left");
                raw.peer = nullptr;
            }
        }
    }
    leaving.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"message 7", "left"}));
}

// A MESSAGE may come reliable or unsequenced (newest-only); one that comes unreliable and
// sequenced, which the protocol never sends, is dropped.
TEST(Session, MessagesThatComeUnreliableAreDroppedAndUnsequencedOnesTaken) {
    const int port = freePortPair();
    EnetSession host;
    Recorder events(host);
    openWith(host, hostLobby(port));
    JoinedRaw raw(port, host);
    ASSERT_TRUE(raw.peer);
    ASSERT_TRUE(serviceUntil({&host}, [&] { return raw.pump(); }));
    raw.send(raw.frame(1), 0);
    raw.send(raw.frame(2), ENET_PACKET_FLAG_UNSEQUENCED);
    raw.send(raw.frame(3), ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(raw.client);
    ASSERT_TRUE(serviceUntil({&host}, [&] {
        raw.pump();
        return events.messages.size() >= 2;
    }));
    serviceUntil(
        {&host}, [&] { return raw.pump() && false; }, milliseconds(200));
    std::vector<int> marks;
    for (const auto& m : events.messages) marks.push_back(m.back());
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<int>{2, 3}));
}

TEST(Session, AJoinedPeerThatSendsFragmentsIsLetGoAndNothingOfThemArrives) {
    const int port = freePortPair();
    EnetSession host;
    Recorder events(host);
    openWith(host, hostLobby(port));
    JoinedRaw raw(port, host);
    ASSERT_TRUE(raw.peer);
    ASSERT_TRUE(serviceUntil({&host}, [&] { return raw.pump(); }));
    ASSERT_EQ(host.players().size(), 2u);
    // A packet over the link's MTU goes as fragments, reliable or not.
    for (enet_uint32 flags : {enet_uint32{ENET_PACKET_FLAG_RELIABLE}, enet_uint32{0}}) {
        proto::Bytes big = raw.frame(1);
        big.resize(4000, 0x42);
        raw.send(big, flags);
    }
    enet_host_flush(raw.client);
    ASSERT_TRUE(serviceUntil({&host}, [&] {
        raw.pump();
        return host.players().size() == 1;
    }));
    EXPECT_TRUE(events.messages.empty());
    EXPECT_EQ(events.events, (std::vector<std::string>{"add 1", "add 2", "delete 2"}));
}

}  // namespace
}  // namespace varnok
