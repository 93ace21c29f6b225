#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "SessionKit.h"
#include "net/Discovery.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

constexpr std::uint16_t discoveryPort = loopPort + 1;

// Reads every datagram waiting on `s`, in order.
std::vector<std::pair<Endpoint, proto::Bytes>> drain(DatagramSocket& s) {
    std::vector<std::pair<Endpoint, proto::Bytes>> out;
    std::uint8_t buf[512];
    Endpoint from;
    while (auto n = s.receiveFrom(buf, from)) out.push_back({from, proto::Bytes(buf, buf + *n)});
    return out;
}

TEST(Discovery, SearchMergesAnswersBySourceAndInstanceKeepingTheNewest) {
    LoopbackWire wire;
    LoopSession one(wire, hostIp), two(wire, guestIp);
    openWith(one, loopHost("A", ";session=One"));
    // A second host on another machine, on another session port, sharing the discovery port.
    openWith(two, "mode=create;player=B;session=Two;port=2400;discovery=" +
                      std::to_string(discoveryPort));
    // A third machine answers every QUERY twice for one instance, and once with a nonce
    // that is not the search's.
    auto third = wire.machine(thirdIp);
    auto answerer = third->listen(discoveryPort);
    auto network = wire.machine(0x0a000009);
    DiscoverySearch search(*network);
    ASSERT_TRUE(search.start({LoopbackWire::broadcast}, discoveryPort));
    int queries = 0;
    while (search.poll(5)) {
        one.service();
        two.service();
        for (auto& [from, bytes] : drain(*answerer)) {
            auto nonce = proto::decodeQuery(bytes);
            ASSERT_TRUE(nonce);
            ++queries;
            proto::Info i;
            i.nonce = *nonce;
            i.instance[0] = 7;
            i.port = 2500;
            for (const char* name : {"Older", "Newest"}) {
                i.sessionName = name;
                answerer->sendTo(from, proto::encodeInfo(i));
            }
            i.nonce = *nonce + 1;
            i.sessionName = "Stale";
            answerer->sendTo(from, proto::encodeInfo(i));
        }
    }
    EXPECT_EQ(queries, DiscoverySearch::queryCount);
    std::map<std::uint32_t, std::string> names;  // by source address
    for (const FoundSession& f : search.found()) {
        EXPECT_TRUE(names.emplace(f.source.ip, f.info.sessionName).second) << f.info.sessionName;
        EXPECT_EQ(f.source.port, discoveryPort);
    }
    EXPECT_EQ(names, (std::map<std::uint32_t, std::string>{
                         {hostIp, "One"}, {guestIp, "Two"}, {thirdIp, "Newest"}}));
    auto two2 = std::find_if(search.found().begin(), search.found().end(),
                             [](const FoundSession& f) { return f.source.ip == guestIp; });
    ASSERT_NE(two2, search.found().end());
    EXPECT_EQ(two2->sessionAddress(), (Endpoint{guestIp, 2400}));
}

TEST(Discovery, HostAnswersWholeQueriesOnlyAndEachSourceAtABoundedRate) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp);
    openWith(host, loopHost("Host", ";session=Duel"));
    auto flooderNet = wire.machine(guestIp), politeNet = wire.machine(thirdIp);
    auto flooder = flooderNet->searcher(), polite = politeNet->searcher();
    const Endpoint there{hostIp, discoveryPort};
    proto::Bytes query = proto::encodeQuery(0x01020304), longer = query, shorter = query;
    longer.push_back(0);
    shorter.pop_back();
    flooder->sendTo(there, longer);
    flooder->sendTo(there, shorter);
    for (int i = 0; i < 20; ++i) flooder->sendTo(there, query);
    polite->sendTo(there, proto::encodeQuery(0x0A0B0C0D));
    host.service();
    auto flooded = drain(*flooder), answered = drain(*polite);
    // A source new to the host is answered one search's worth at first, not a full burst.
    EXPECT_EQ(flooded.size(), static_cast<std::size_t>(DiscoveryResponder::newSourceAnswers));
    ASSERT_EQ(answered.size(), 1u);
    auto info = proto::decodeInfo(answered[0].second);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->nonce, 0x0A0B0C0Du);
    EXPECT_EQ(info->sessionName, "Duel");
    EXPECT_EQ(info->port, loopPort);
    EXPECT_TRUE(info->joinable);
    EXPECT_EQ(info->players, (std::vector<std::string>{"Host"}));
}

// A discovery socket fed by the test: QUERYs from any source, answers counted by source.
struct ScriptedSocket : DatagramSocket {
    void sendTo(Endpoint to, std::span<const std::uint8_t>) override { ++answers[to.ip]; }
    std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer,
                                           Endpoint& from) override {
        if (waiting.empty()) return std::nullopt;
        from = {waiting.front(), 5000};
        waiting.erase(waiting.begin());
        std::copy_n(query.begin(), std::min(query.size(), buffer.size()), buffer.begin());
        return query.size();
    }
    void wait(int) override {}
    int fd() const override { return -1; }
    std::size_t total() const {
        std::size_t n = 0;
        for (const auto& [ip, count] : answers) n += count;
        return n;
    }
    proto::Bytes query = proto::encodeQuery(1);
    std::vector<std::uint32_t> waiting;  // the sources of the QUERYs waiting, in order
    std::map<std::uint32_t, std::size_t> answers;
};

struct ScriptedNetwork : Network {
    std::unique_ptr<Transport> host(std::uint16_t, std::size_t, std::size_t) override {
        return nullptr;
    }
    std::unique_ptr<Transport> client() override { return nullptr; }
    std::unique_ptr<DatagramSocket> listen(std::uint16_t) override {
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        return s;
    }
    std::unique_ptr<DatagramSocket> searcher() override { return nullptr; }
    std::vector<std::uint32_t> interfaceBroadcasts() override { return {}; }
    std::optional<std::uint32_t> resolveIpv4(const std::string&) override { return {}; }
    ScriptedSocket* socket = nullptr;
};

TEST(Discovery, AFloodFromManySourcesIsAnsweredWithinTheTotalBudget) {
    ScriptedNetwork net;
    DiscoveryResponder responder;
    ASSERT_TRUE(responder.open(net, discoveryPort));
    ScriptedSocket& s = *net.socket;
    const auto info = [] { return proto::Info{}; };
    auto now = DiscoveryResponder::Clock::now();
    // 10 s of a full socket: every service reads its most, from 20,000 sources in turn.
    std::uint32_t next = 0;
    const int services = 2000;
    for (int i = 0; i < services; ++i) {
        for (int q = 0; q < DiscoveryResponder::readsPerService; ++q)
            s.waiting.push_back(0x0B000000 + next++ % 20000);
        responder.service(info, now);
        EXPECT_TRUE(s.waiting.empty());
        now += milliseconds(5);
    }
    const double seconds = services * 0.005;
    std::printf("%u QUERYs from 20,000 sources in %.0f s: %zu answers\n", next, seconds, s.total());
    EXPECT_LE(s.total(),
              DiscoveryResponder::totalBurst + DiscoveryResponder::totalPerSecond * seconds + 1);
    EXPECT_GE(s.total(), DiscoveryResponder::totalPerSecond * seconds * 0.9);
    // The first source was quiet for long enough to hold a full burst, but the table has
    // forgotten it among so many: it starts again with one search's worth. The total budget has
    // had a second to fill again.
    now += std::chrono::seconds(1);
    s.answers.clear();
    s.waiting.assign(20, 0x0B000000);
    responder.service(info, now);
    EXPECT_EQ(s.answers[0x0B000000],
              static_cast<std::size_t>(DiscoveryResponder::newSourceAnswers));
}

TEST(Discovery, AKeptSourceEarnsUpToItsBurstAndThenItsRate) {
    ScriptedNetwork net;
    DiscoveryResponder responder;
    ASSERT_TRUE(responder.open(net, discoveryPort));
    ScriptedSocket& s = *net.socket;
    const auto info = [] { return proto::Info{}; };
    auto now = DiscoveryResponder::Clock::now();
    s.waiting.assign(1, 0x0B000001);
    responder.service(info, now);
    EXPECT_EQ(s.total(), 1u);
    // Quiet for 10 s: a burst, no more.
    now += std::chrono::seconds(10);
    s.waiting.assign(30, 0x0B000001);
    responder.service(info, now);
    EXPECT_EQ(s.total(), 1 + static_cast<std::size_t>(DiscoveryResponder::answerBurst));
    // Then its rate: 4 in a second.
    now += std::chrono::seconds(1);
    s.waiting.assign(30, 0x0B000001);
    responder.service(info, now);
    EXPECT_EQ(s.total(), 1 + static_cast<std::size_t>(DiscoveryResponder::answerBurst +
                                                      DiscoveryResponder::answersPerSecond));
}

// The connection dialog's backend over the session: search, list, join.
TEST(SessionDialog, SearchListsTheHostAndJoinsIt) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    host.handlers.playerJoined = [] {};
    openWith(host, "mode=create;player=Hostess;session=Duel");  // the dialog's default ports
    auto backend = guest.dialogBackend();
    EXPECT_EQ(backend->startSearch("no.such.place"), "The address no.such.place cannot be found");
    EXPECT_EQ(backend->joinSession(0, "Guest"), "That session is no longer offered");
    ASSERT_EQ(backend->startSearch(""), "");
    std::vector<DialogSession> found;
    auto end = Clock::now() + milliseconds(3000);
    while (found.empty() && Clock::now() < end) {
        host.service();
        backend->pollSearch(found);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Duel");
    EXPECT_EQ(found[0].where, "10.0.0.1:" + std::to_string(proto::defaultDiscoveryPort));
    EXPECT_EQ(found[0].players, (std::vector<std::string>{"Hostess"}));
    {
        Pump pump(host);
        EXPECT_EQ(backend->joinSession(0, "Guest"), "");
    }
    ASSERT_EQ(guest.players().size(), 2u);
    EXPECT_EQ(guest.players()[1].name, "Hostess");
}

TEST(SessionDialog, AQuitRequestEndsAJoinUnderWay) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    openWith(host, "mode=create;player=Hostess;session=Duel");
    auto backend = guest.dialogBackend();
    ASSERT_EQ(backend->startSearch("10.0.0.1"), "");
    std::vector<DialogSession> found;
    while (found.empty() && backend->pollSearch(found)) host.service();
    ASSERT_EQ(found.size(), 1u);
    // The host is not serviced from here on: its WELCOME would never come, and the join
    // would wait 3 s for it.
    const auto start = Clock::now();
    guest.handlers.quitRequested = [&] { return Clock::now() - start >= milliseconds(100); };
    EXPECT_THROW(backend->joinSession(0, "Guest"), SessionAbort);
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_FALSE(guest.isOpen());
}

}  // namespace
}  // namespace varnok
