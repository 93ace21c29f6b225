// Machines that do not follow the protocol: a raw ENet peer and a raw UDP socket speak to
// a hosting session, which must refuse them with the right reason and stay usable.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "EnetSessionKit.h"
#include "net/Discovery.h"
#include "net/SessionProtocol.h"
#include "platform/UdpSocket.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

struct RawPeerCase {
    const char* what;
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
std::optional<std::uint32_t> refusal(const RawPeerCase& c, int port) {
    enet_initialize();
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
    std::optional<std::uint32_t> reason;
    if (c.tag != proto::connectTag) {
        // Another version asks for its cookie in its own words and is refused there.
        auto answer = askCookie(client, a, static_cast<std::uint16_t>(c.tag & 0xFFFF));
        if (answer && answer->otherVersion) reason = proto::reasonVersion;
        enet_host_destroy(client);
        return reason;
    }
    ENetPeer* peer = cookieConnect(client, a);
    if (!peer) return reason;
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
    const int port = freePortPair();
    EnetSession host, guest;
    Recorder hostEvents(host);
    openWith(host, hostLobby(port));
    {
        Pump pump(host);
        EXPECT_EQ(refusal(c, port), c.reason);
        openWith(guest, addressLobby(port));
    }
    EXPECT_EQ(hostEvents.events, (std::vector<std::string>{"add 1", "add 2"}));
    EXPECT_EQ(host.players().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Session, RawPeer,
    ::testing::Values(
        RawPeerCase{"version1Tag", 0x56520001, nullptr, proto::reasonVersion},
        RawPeerCase{"version2Tag", 0x56520002, nullptr, proto::reasonVersion},
        RawPeerCase{"version3Tag", 0x56520003, nullptr, proto::reasonVersion},
        RawPeerCase{"version4Tag", 0x56520004, nullptr, proto::reasonVersion},
        RawPeerCase{"version6Tag", 0x56520006, nullptr, proto::reasonVersion},
        RawPeerCase{"noHello", proto::connectTag, nullptr, proto::reasonBadHello},
        RawPeerCase{"wrongInstance", proto::connectTag, helloWithWrongInstance,
                    proto::reasonBadHello},
        RawPeerCase{"wrongIdentifier", proto::connectTag, helloWithWrongIdentifier,
                    proto::reasonBadHello},
        RawPeerCase{"messageFirst", proto::connectTag, messageFirst, proto::reasonBadHello},
        RawPeerCase{"truncatedHello", proto::connectTag, truncatedHello, proto::reasonBadHello},
        RawPeerCase{"badUtf8Hello", proto::connectTag, helloOfBadUtf8, proto::reasonBadHello}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Session, AMachineOfTheEarlierVersionIsRefusedAndTheHostSaysSo) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    ::testing::internal::CaptureStderr();
    {
        Pump pump(host);
        EXPECT_EQ(refusal({"version2", 0x56520002, nullptr, 0}, port), proto::reasonVersion);
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused a join from 127.0.0.1:"), std::string::npos) << err;
    EXPECT_NE(err.find("runs another version of the session protocol (this one speaks " +
                       std::to_string(proto::version) + ")"),
              std::string::npos)
        << err;
}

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
    const int port = freePortPair();
    EnetSession host, guest;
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

// In a joined match the host's socket is quiet: it need not wake the loop. A step's worth
// of datagrams more than a match sends, on the session port (read by ENet) or on the
// discovery port, makes it wake the loop again; the joiner, not flooded, stays quiet.
class BusySocket : public ::testing::TestWithParam<int> {};

TEST_P(BusySocket, WakesTheLoopAgain) {
    const int port = freePortPair();
    EnetSession host, guest;
    openWith(host, hostLobby(port));
    {
        Pump pump(host);
        openWith(guest, addressLobby(port));
    }
    for (int i = 0; i < 5; ++i) {
        host.service();
        guest.service();
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(host.socketQuiet());
    EXPECT_TRUE(guest.socketQuiet());
    UdpProbe probe;
    for (std::uint32_t i = 0; i <= Session::busyDatagrams; ++i) probe.send(port + GetParam(), {1});
    std::this_thread::sleep_for(milliseconds(20));
    host.service();
    guest.service();
    EXPECT_FALSE(host.socketQuiet());
    EXPECT_TRUE(guest.socketQuiet());
}

INSTANTIATE_TEST_SUITE_P(Session, BusySocket, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "discovery" : "session"; });

TEST(Session, HostsSharingADiscoveryPortAllAnswer) {
    // Two session ports and one discovery port the kernel found free.
    const int one = freePortPair(), two = freePortPair(), discovery = one + 1;
    EnetSession a, b;
    openWith(a, "mode=create;player=A;session=One;port=" + std::to_string(one) +
                    ";discovery=" + std::to_string(discovery));
    openWith(b, "mode=create;player=B;session=Two;port=" + std::to_string(two) +
                    ";discovery=" + std::to_string(discovery));
    auto network = systemNetwork();
    DiscoverySearch search(*network);
    ASSERT_TRUE(search.start({0x7FFFFFFF}, static_cast<std::uint16_t>(discovery)));
    while (search.poll(5)) {
        a.service();
        b.service();
    }
    std::vector<std::string> names;
    for (const FoundSession& f : search.found()) names.push_back(f.info.sessionName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));  // three queries each, merged
}

// ---- attacks on the host's peer slots ----

// A loopback address of its own (the whole of 127/8 is loopback), 127.0.N.1, so that an
// attacker is another address, and another /24, than the real joiner at 127.0.0.1.
std::uint32_t loopback(int n, int last = 1) {
    return INADDR_LOOPBACK - 1 + (static_cast<std::uint32_t>(n) << 8) +
           static_cast<std::uint32_t>(last);
}

// A UDP socket on 127.0.0.N that sends hand-made ENet CONNECT datagrams and never answers
// what comes back, as a half-open attack does.
class HalfOpener {
  public:
    explicit HalfOpener(int n, int last = 1) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(loopback(n, last));
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~HalfOpener() { close(fd_); }
    bool ok() const { return bound_; }
    // The host's cookie for this socket, asked as a joining program asks, and kept.
    std::optional<std::uint32_t> cookie(int port) {
        if (!cookie_) cookie_ = askCookie(port);
        return cookie_;
    }
    std::optional<std::uint32_t> askCookie(int port) {
        proto::Bytes q = proto::encodeCookieRequest();
        sockaddr_in to = host(port);
        for (int tries = 0; tries < 5; ++tries) {
            sendto(fd_, q.data(), q.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(milliseconds(20));
            std::uint8_t buf[64];
            ssize_t n;
            while ((n = recv(fd_, buf, sizeof buf, 0)) >= 0)
                if (auto a = proto::decodeCookieAnswer({buf, static_cast<std::size_t>(n)}))
                    return a->cookie;
        }
        return std::nullopt;
    }
    // A CONNECT with this socket's cookie, asked for once.
    void connect(int port, std::uint32_t connectId) {
        connectWith(port, connectId, cookie(port).value_or(0));
    }
    // ENet's CONNECT command with the sent-time header; every field big-endian.
    void connectWith(int port, std::uint32_t connectId, std::uint32_t cookie) {
        std::vector<std::uint8_t> b;
        auto put16 = [&](std::uint16_t v) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        };
        auto put32 = [&](std::uint32_t v) {
            put16(static_cast<std::uint16_t>(v >> 16));
            put16(static_cast<std::uint16_t>(v));
        };
        put16(0x8000 | 0x0FFF);  // sent time present; no peer yet
        put16(0x1234);           // sent time
        b.push_back(0x80 | 2);   // CONNECT, to be acknowledged
        b.push_back(0xFF);       // no channel
        put16(1);                // reliable sequence number
        put16(0);                // our peer id
        b.push_back(0xFF);
        b.push_back(0xFF);  // session ids: any
        for (std::uint32_t v : {1392u, 32768u, 1u, 0u, 0u, 5000u, 2u, 2u, connectId, cookie})
            put32(v);
        sockaddr_in to = host(port);
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Whether the host has answered anything (it answers a CONNECT only from a free slot).
    bool answered() { return answers() > 0; }
    // The datagrams the host has sent here since the last look.
    int answers() {
        std::uint8_t buf[2048];
        int n = 0;
        while (recv(fd_, buf, sizeof buf, 0) >= 0) ++n;
        return n;
    }

  private:
    static sockaddr_in host(int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        return to;
    }
    int fd_;
    bool bound_ = false;
    std::optional<std::uint32_t> cookie_;
};

// Runs `attack` every `period` on a thread of its own until destroyed.
class Repeat {
  public:
    Repeat(milliseconds period, std::function<void()> attack)
        : thread_([this, period, attack = std::move(attack)] {
              while (!stop_) {
                  attack();
                  for (auto end = Clock::now() + period; !stop_ && Clock::now() < end;)
                      std::this_thread::sleep_for(milliseconds(5));
              }
          }) {}
    ~Repeat() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Joins `host` (serviced by a pump meanwhile) and returns how long it took.
milliseconds timedJoin(Session& host, Session& guest, int port) {
    Pump pump(host);
    auto start = Clock::now();
    openWith(guest, addressLobby(port));
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(SessionAttack, HalfOpenConnectsFromOneAddressDoNotKeepARealJoinerOut) {
    const int port = freePortPair();
    EnetSession host;
    Recorder events(host);
    openWith(host, hostLobby(port));
    HalfOpener attacker(2);
    ASSERT_TRUE(attacker.ok());
    std::atomic<bool> answered{false};
    // Two CONNECTs never acknowledged, sent again every 0.5 s, each time under new ids.
    std::uint32_t id = 1000;
    Repeat attack(milliseconds(500), [&] {
        attacker.connect(port, ++id);
        attacker.connect(port, ++id);
        if (attacker.answered()) answered = true;
    });
    std::this_thread::sleep_for(milliseconds(1200));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EnetSession guest;
        milliseconds took{};
        ASSERT_NO_THROW(took = timedJoin(host, guest, port));
        EXPECT_LT(took, milliseconds(3000));
        std::printf("join during a half-open attack: %lld ms\n",
                    static_cast<long long>(took.count()));
        guest.close();
        ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
    }
    EXPECT_TRUE(answered) << "the attack never reached the host's ENet";
}

TEST(SessionAttack, AHalfOpenSlotIsFreedWithinTwoSeconds) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    Pump pump(host);
    // Every slot (the host has 32) taken by a handshake from a range of its own, each left
    // unanswered.
    std::vector<std::unique_ptr<HalfOpener>> fillers;
    for (int last = 2; last < 2 + 32; ++last) {
        fillers.push_back(std::make_unique<HalfOpener>(last));
        ASSERT_TRUE(fillers.back()->ok());
        ASSERT_TRUE(fillers.back()->cookie(port));
    }
    for (auto& f : fillers) f->connect(port, 7);
    std::this_thread::sleep_for(milliseconds(100));
    for (auto& f : fillers) EXPECT_TRUE(f->answered()) << "a filler found no free slot";
    auto filled = Clock::now();
    // A probe from one more address asks every 20 ms until a slot is given.
    HalfOpener probe(200);
    ASSERT_TRUE(probe.ok());
    std::uint32_t id = 1;
    bool got = false;
    while (!got && Clock::now() - filled < milliseconds(5000)) {
        probe.connect(port, ++id);
        std::this_thread::sleep_for(milliseconds(20));
        got = probe.answered();
    }
    ASSERT_TRUE(got);
    auto held = std::chrono::duration_cast<milliseconds>(Clock::now() - filled);
    std::printf("a half-open slot was held %lld ms\n", static_cast<long long>(held.count()));
    EXPECT_GE(held, milliseconds(1000)) << "the slots were not all taken";
    EXPECT_LE(held, milliseconds(2000));
}

TEST(SessionAttack, AConnectWithoutItsSourcesCookieIsNeverAnswered) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    Pump pump(host);
    HalfOpener stranger(3), other(4);
    ASSERT_TRUE(stranger.ok() && other.ok());
    auto othersCookie = other.cookie(port);
    ASSERT_TRUE(othersCookie);
    // The old tag, a guess, and a cookie given to another source: all dropped unanswered.
    for (std::uint32_t data : {0x56520002u, 0u, *othersCookie}) {
        SCOPED_TRACE(data);
        stranger.connectWith(port, 1, data);
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_FALSE(stranger.answered());
    }
    other.connectWith(port, 1, *othersCookie);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(other.answered());
}

// A joining machine that sends its CONNECT again has not had the VERIFY_CONNECT: it goes again
// at once, where ENet alone would wait 500 ms; a burst of repeats gets one answer.
TEST(SessionAttack, ACONNECTSentAgainIsAnsweredAgainAtOnceAndOnlyOnce) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    Pump pump(host);
    HalfOpener joiner(3);
    ASSERT_TRUE(joiner.ok());
    joiner.connect(port, 9);
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_EQ(joiner.answers(), 1);
    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE(again);
        for (int copy = 0; copy < 5; ++copy) joiner.connect(port, 9);
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_EQ(joiner.answers(), 1);
    }
}

TEST(SessionAttack, OneAddressHoldsOneHandshakeAtATime) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    Pump pump(host);
    HalfOpener attacker(3), other(4);
    ASSERT_TRUE(attacker.ok() && other.ok());
    // Many handshakes from one address at once: one is kept, so slots stay free for others.
    for (std::uint32_t id = 1; id <= 40; ++id) attacker.connect(port, id);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(attacker.answered());
    other.connect(port, 1);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(other.answered());
}

// Raw ENet clients on 127.0.0.N that connect, acknowledge, never send HELLO, and connect
// again at once whenever the host lets them go.
class SilentJoiners {
  public:
    SilentJoiners(int port, std::initializer_list<int> lasts) {
        enet_initialize();
        for (int last : lasts) {
            ENetAddress from{htonl(loopback(last)), 0};
            hosts_.push_back(enet_host_create(&from, 1, 1, 0, 0));
        }
        thread_ = std::thread([this, port] {
            ENetAddress to{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
            for (ENetHost* h : hosts_) cookieConnect(h, to);
            while (!stop_) {
                for (ENetHost* h : hosts_) {
                    ENetEvent ev;
                    while (enet_host_service(h, &ev, 0) > 0) {
                        if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connects;
                        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) cookieConnect(h, to);
                    }
                }
                std::this_thread::sleep_for(milliseconds(1));
            }
        });
    }
    ~SilentJoiners() {
        stop_ = true;
        thread_.join();
        for (ENetHost* h : hosts_) enet_host_destroy(h);
    }
    bool ok() const {
        return std::all_of(hosts_.begin(), hosts_.end(), [](ENetHost* h) { return h; });
    }
    std::atomic<int> connects{0};

  private:
    std::vector<ENetHost*> hosts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SessionAttack, PeersThatNeverSayHelloDoNotKeepARealJoinerOut) {
    const int port = freePortPair();
    EnetSession host;
    Recorder events(host);
    openWith(host, hostLobby(port));
    std::optional<SilentJoiners> silent;
    {
        Pump pump(host);
        silent.emplace(port, std::initializer_list<int>{5, 5, 6});
        ASSERT_TRUE(silent->ok());
        std::this_thread::sleep_for(milliseconds(500));
    }
    EXPECT_GE(silent->connects, 2);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EnetSession guest;
        milliseconds took{};
        ASSERT_NO_THROW(took = timedJoin(host, guest, port));
        EXPECT_LT(took, milliseconds(3000));
        guest.close();
        ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
    }
    EXPECT_EQ(std::count(events.events.begin(), events.events.end(), "add 2"), 4);
}

TEST(SessionAttack, AFloodedDiscoveryPortAnswersEachSourceAtABoundedRate) {
    const int port = freePortPair();
    EnetSession host;
    openWith(host, hostLobby(port));
    UdpProbe flooder, searcher;
    proto::Bytes query = proto::encodeQuery(1);
    std::size_t answers = 0;
    auto start = Clock::now();
    for (int burst = 0; burst < 10; ++burst) {
        for (int i = 0; i < 100; ++i) flooder.send(port + 1, query);
        answers += flooder.answers(host, milliseconds(100)).size();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // 1000 QUERYs in about a second from a new source: one search's worth and then a few a
    // second are answered.
    const auto first = static_cast<std::size_t>(DiscoveryResponder::newSourceAnswers);
    EXPECT_GE(answers, first + static_cast<std::size_t>(4 * seconds) - 2);
    EXPECT_LE(answers, first + static_cast<std::size_t>(4 * seconds) + 1);
    // Another source is answered as before.
    searcher.send(port + 1, proto::encodeQuery(2));
    auto other = searcher.answers(host, milliseconds(200));
    ASSERT_EQ(other.size(), 1u);
    auto info = proto::decodeInfo(other[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->nonce, 2u);
}

}  // namespace
}  // namespace varnok
