// What a hostile joined peer sends the host, over the loopback: the message rules (who
// from, who to, what size, how many a second) hold whatever the transport delivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "SessionKit.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

// A MESSAGE built by hand, so that any data size can be sent.
proto::Bytes rawMessage(std::uint32_t from, std::uint32_t to, std::size_t dataSize) {
    proto::Bytes b = {3};
    for (std::uint32_t v : {from, to})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    b.resize(b.size() + dataSize, 0x55);
    return b;
}

// A raw transport joined to the host at loopPort, to send it what a hostile peer would.
struct JoinedRaw {
    JoinedRaw(LoopbackWire& wire, const std::string& name)
        : network(wire.machine(thirdIp)), transport(network->client()), name(name) {
        peer = transport->connect({hostIp, loopPort}, proto::connectTag);
    }
    // Takes what came; true once the WELCOME has.
    bool pump() {
        TransportEvent ev;
        while (transport->service(ev, 0) > 0) {
            if (ev.type == TransportEvent::Type::connect)
                transport->send(peer, proto::encodeHello(proto::Guid{}, name));
            if (ev.type == TransportEvent::Type::receive && !welcome)
                welcome = proto::decodeWelcome(ev.packet);
        }
        return welcome.has_value();
    }
    void send(const proto::Bytes& b) { transport->send(peer, b); }
    proto::Bytes frame(std::uint8_t mark) const {
        proto::Bytes b = rawMessage(welcome->yourId, welcome->hostId, 144);
        b.back() = mark;
        return b;
    }
    std::unique_ptr<Network> network;
    std::unique_ptr<Transport> transport;
    std::string name;
    PeerId peer = 0;
    std::optional<proto::Welcome> welcome;
};

TEST(SessionRogue, JunkFromTheJoinedPeerIsDroppedAndTheSessionGoesOn) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp);
    Recorder hostEvents(host);
    openWith(host, loopHost());
    JoinedRaw raw(wire,
                  "E\x01v\x7f"
                  "e");
    ASSERT_TRUE(serviceUntil({&host}, [&] { return raw.pump(); }));
    ASSERT_EQ(host.players().size(), 2u);
    EXPECT_EQ(host.players()[1].name, "Eve");

    const std::uint32_t me = raw.welcome->yourId, them = raw.welcome->hostId;
    const std::vector<proto::Bytes> junk = {
        {},
        {9, 1, 2, 3},
        {3},
        proto::encodeHello(proto::Guid{}, "Mallory"),
        proto::encodeWelcome({me, them, "Test", "X"}),
        rawMessage(me + 1, them, 4),  // from someone else
        rawMessage(me, them + 1, 4),  // to someone else
        rawMessage(me, them, 0),
        rawMessage(me, them, proto::maxMessageData + 1),
        proto::Bytes(100 * 1024, 3),
    };
    for (const proto::Bytes& b : junk) raw.send(b);
    raw.send(rawMessage(me, them, 1));
    ASSERT_TRUE(serviceUntil({&host}, [&] { return !hostEvents.messages.empty(); }));
    serviceUntil(
        {&host}, [] { return false; }, milliseconds(50));
    EXPECT_EQ(hostEvents.messages, (std::vector<std::vector<std::uint8_t>>{{0x55}}));
    EXPECT_EQ(hostEvents.events, (std::vector<std::string>{"add 1", "add 2"}));
    EXPECT_EQ(host.players().size(), 2u);
}

// A joined peer that sends far more than one message a frame: a backlog's worth is taken,
// the rest is dropped, and the session goes on at the protocol's pace.
TEST(SessionRogue, AMessageFloodIsCutToTheProtocolsRate) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp);
    Recorder events(host);
    openWith(host, loopHost());
    JoinedRaw raw(wire, "Raw");
    ASSERT_TRUE(serviceUntil({&host}, [&] { return raw.pump(); }));
    auto start = Clock::now();
    int sent = 0;
    // Many times what the protocol's rate allows, but a bounded backlog: the loopback is
    // reliable, so every message of the flood is still read (and dropped) before the ones
    // sent at the protocol's pace afterwards, however slowly this build runs.
    constexpr int flood = 5000;
    serviceUntil(
        {&host},
        [&] {
            for (int i = 0; i < 50 && sent < flood; ++i, ++sent)
                raw.send(raw.frame(static_cast<std::uint8_t>(sent)));
            return false;
        },
        milliseconds(1000));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sent %d messages, %zu taken in %.2f s\n", sent, events.messages.size(), seconds);
    EXPECT_GT(sent, 2000);
    EXPECT_GE(events.messages.size(), 320u);
    EXPECT_LE(events.messages.size(), 320u + static_cast<std::size_t>(60 * seconds) + 1);
    EXPECT_EQ(host.players().size(), 2u);
    // At the protocol's own pace every message is taken again.
    events.messages.clear();
    for (std::uint8_t i = 0; i < 10; ++i) {
        raw.send(raw.frame(i));
        serviceUntil(
            {&host}, [] { return false; }, milliseconds(19));
    }
    ASSERT_TRUE(serviceUntil({&host}, [&] { return events.messages.size() >= 10; }));
    EXPECT_EQ(events.messages.back().back(), 9);
}

}  // namespace
}  // namespace varnok
