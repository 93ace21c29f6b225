/*
 * Runs hosting and joining sessions against each other over an in-process LoopbackWire and checks
 * what each side lists, raises and refuses. The usual path opens the host, services it through a
 * Pump while the guest's open() waits for answers, then drives the sessions with serviceUntil and
 * compares what the Recorders collected. The Pump's scope closes before a test services that host
 * itself. Each wire is declared before its sessions, and each session before its Pump, so
 * destruction in reverse order stops the Pump first and removes the wire last.
 */
#include <gtest/gtest.h>

#include "SessionKit.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

// One row of the join table. The function pointer carries no default arguments, so a call through
// lobby has to pass both the player name and the extra fields, even when extra is empty.
struct JoinCase {
    const char* what;
    std::string (*lobby)(const std::string&, const std::string&);
    const char* extra;
};

class SessionJoin : public ::testing::TestWithParam<JoinCase> {};

// The two lists mirror each other: index 0 on one machine is index 1 on the other, with the same
// id but the opposite remote flag.
TEST_P(SessionJoin, BothSidesListTheirOwnPlayerFirst) {
    const JoinCase& c = GetParam();
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    Recorder hostEvents(host), guestEvents(guest);
    openWith(host, loopHost("Hostess", ";session=Duel"));
    ASSERT_TRUE(host.isOpen());
    ASSERT_EQ(host.players().size(), 1u);
    EXPECT_TRUE(host.hosting());
    EXPECT_EQ(host.port(), loopPort);
    {
        // The guest's open() needs the host's answers before it can return, so the host has to be
        // serviced meanwhile. Without the Pump the join would run into its timeout.
        Pump pump(host);
        openWith(guest, c.lobby("Guest", c.extra));
    }
    // The joiner's own playerJoined ran inside open(), with both entries present.
    EXPECT_EQ(guestEvents.events, (std::vector<std::string>{"add 2"}));
    // The number is how many players were listed when the event ran: the host saw itself alone on
    // opening, then two after the join.
    EXPECT_EQ(hostEvents.events, (std::vector<std::string>{"add 1", "add 2"}));
    EXPECT_FALSE(guest.hosting());
    EXPECT_EQ(guest.port(), 0);
    ASSERT_EQ(guest.players().size(), 2u);
    ASSERT_EQ(host.players().size(), 2u);
    EXPECT_EQ(guest.players()[0].name, "Guest");
    EXPECT_FALSE(guest.players()[0].remote);
    EXPECT_EQ(guest.players()[1].name, "Hostess");
    EXPECT_TRUE(guest.players()[1].remote);
    EXPECT_EQ(host.players()[0].name, "Hostess");
    EXPECT_FALSE(host.players()[0].remote);
    EXPECT_EQ(host.players()[1].name, "Guest");
    EXPECT_TRUE(host.players()[1].remote);
    // Ids are compared crosswise because each list starts with its own machine's player. Both
    // machines must agree on them, since send() addresses a player by id.
    EXPECT_EQ(guest.players()[0].id, host.players()[1].id);
    EXPECT_EQ(guest.players()[1].id, host.players()[0].id);
    EXPECT_NE(host.players()[0].id, 0u);
    EXPECT_NE(host.players()[1].id, 0u);
    EXPECT_NE(host.players()[0].id, host.players()[1].id);
}

// Covers both ways to find a host, each with and without a session name. An empty extra joins
// whatever session is there, while a given name has to match the host's "Duel". The last argument
// turns what into the test name's suffix, so each value must be unique and hold only characters
// googletest accepts in names.
INSTANTIATE_TEST_SUITE_P(Session, SessionJoin,
                         ::testing::Values(JoinCase{"search", loopSearch, ""},
                                           JoinCase{"searchNamed", loopSearch, ";session=Duel"},
                                           JoinCase{"address", loopAddress, ""},
                                           JoinCase{"addressNamed", loopAddress, ";session=Duel"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A host is present and answering here, so the refusal comes from the name "Other" not matching
// "Duel", for a direct address and for a search alike.
TEST(Session, JoinRefusesAnotherSessionName) {
    for (auto lobby : {loopAddress, loopSearch}) {
        LoopbackWire wire;
        LoopSession host(wire, hostIp), guest(wire, guestIp);
        openWith(host, loopHost("Host", ";session=Duel"));
        Pump pump(host);
        EXPECT_THROW(openWith(guest, lobby("Guest", ";session=Other")), SessionError);
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(Session, MessagesFlowBothWaysInOrder) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    Recorder hostEvents(host), guestEvents(guest);
    openWith(host, loopHost());
    {
        Pump pump(host);
        openWith(guest, loopAddress());
    }
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t i = 0; i < 60; ++i) {
        // Message 0 has 1 byte, message 1 has 1024, the largest size these tests see delivered,
        // and the other 58 have 144.
        std::size_t size = i == 0 ? 1 : i == 1 ? 1024 : 144;
        std::vector<std::uint8_t> m(size);
        // Byte k of message i is (i + k) mod 256, so message 2 begins 2, 3, 4 and message 3 begins
        // 3, 4, 5. No two messages are equal, and a swapped, lost or repeated one breaks the
        // comparison below.
        for (std::size_t k = 0; k < size; ++k) m[k] = static_cast<std::uint8_t>(i + k);
        sent.push_back(m);
        host.send(host.players()[1].id, m.data(), m.size());
        guest.send(guest.players()[1].id, m.data(), m.size());
    }
    // Both sessions are serviced in turn until each has at least 60 messages. Asking for "at
    // least" lets a surplus message end the wait too, and the exact comparison then reports it.
    ASSERT_TRUE(serviceUntil({&host, &guest}, [&] {
        return hostEvents.messages.size() >= sent.size() &&
               guestEvents.messages.size() >= sent.size();
    }));
    EXPECT_EQ(hostEvents.messages, sent);
    EXPECT_EQ(guestEvents.messages, sent);
    EXPECT_GT(host.wireBytesSent(), 0u);
    EXPECT_EQ(host.wireBytesSent(), guest.wireBytesReceived());
}

// Walks one session through its states in order: waiting host, joined pair, steady traffic, flood,
// recovery, departure. Each expectation builds on the state the previous step left behind.
TEST(Session, TheSocketIsQuietOnlyInAJoinedMatchWithoutAFlood) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    Recorder hostEvents(host);
    openWith(host, loopHost());
    // A host without a second player is not quiet even with no traffic at all, because a join may
    // arrive at any moment.
    host.service();
    EXPECT_FALSE(host.socketQuiet()) << "waiting for a player";
    {
        Pump pump(host);
        openWith(guest, loopAddress());
    }
    host.service();
    guest.service();
    EXPECT_TRUE(host.socketQuiet());
    EXPECT_TRUE(guest.socketQuiet());

    // A message a step, as a match sends, keeps it quiet.
    std::vector<std::uint8_t> m(144, 7);
    const std::uint32_t hostId = guest.players()[1].id;
    // Each message is taken by a service of its own before the next is sent, so no single service
    // sees more than one.
    for (int step = 0; step < 5; ++step) {
        guest.send(hostId, m.data(), m.size());
        host.service();
        EXPECT_TRUE(host.socketQuiet()) << "step " << step;
    }
    // More than a service's worth at once is a busy socket: it wakes the loop for a while.
    const std::size_t busy = Session::busyDatagrams + 1;
    for (std::size_t i = 0; i < busy; ++i) guest.send(hostId, m.data(), m.size());
    host.service();
    EXPECT_FALSE(host.socketQuiet()) << "after " << busy << " messages in one service";
    // Only the receiving side turns busy; having sent the flood does not change the guest's own
    // state.
    EXPECT_TRUE(guest.socketQuiet());
    // Being busy drops nothing: the 5 paced messages and the whole burst were delivered.
    EXPECT_EQ(hostEvents.messages.size(), 5 + busy);
    // Waits out busyWatch with a 50 ms margin and then services once more with nothing queued,
    // after which the host counts as quiet again.
    std::this_thread::sleep_for(Session::busyWatch + milliseconds(50));
    host.service();
    EXPECT_TRUE(host.socketQuiet()) << "after a quiet while";

    // The player gone, the host waits for another: its socket wakes the loop again.
    guest.close();
    ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
    EXPECT_FALSE(host.socketQuiet());
    // A closed session is not quiet either, so quiet implies an open session with both players in
    // it.
    EXPECT_FALSE(guest.socketQuiet());
}

TEST(Session, MessagesToAnyoneElseOrOfBadSizeAreNotSent) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp);
    Recorder guestEvents(guest);
    openWith(host, loopHost());
    {
        Pump pump(host);
        openWith(guest, loopAddress());
    }
    // big is one byte over the 1024 that MessagesFlowBothWaysInOrder delivers. The braces make one
    // a vector holding the single value 42, whereas the parentheses give big a count and a fill
    // value.
    std::vector<std::uint8_t> big(1025, 1), one{42};
    std::uint32_t other = host.players()[1].id;
    host.send(host.players()[0].id, one.data(), one.size());  // to itself
    host.send(other + 1, one.data(), one.size());
    host.send(other, big.data(), big.size());
    host.send(other, one.data(), 0);
    host.send(other, one.data(), one.size());  // the only one that goes
    ASSERT_TRUE(serviceUntil({&host, &guest}, [&] { return !guestEvents.messages.empty(); }));
    // The predicate is never true, so this services both sides for the full 100 ms and its result
    // is ignored. A refused message that had been sent after all would arrive in that time and
    // spoil the comparison.
    serviceUntil(
        {&host, &guest}, [] { return false; }, milliseconds(100));
    EXPECT_EQ(guestEvents.messages, (std::vector<std::vector<std::uint8_t>>{one}));
}

TEST(Session, ThirdMachineHearsFullAtOnce) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp), third(wire, thirdIp);
    openWith(host, loopHost());
    // Stays alive to the end of the test, because the host must answer the third machine as well
    // as the guest.
    Pump pump(host);
    openWith(guest, loopAddress());
    auto start = Clock::now();
    try {
        openWith(third, loopAddress("Third"));
        // FAIL() returns from the test, so the checks after the catch run only when the join was
        // refused.
        FAIL() << "the third machine joined";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
    // A join that nobody answers takes about 3 s to fail. Ending within 1.5 s shows that the host
    // replied with a refusal.
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
    EXPECT_FALSE(third.isOpen());
}

TEST(Session, OneAddressHoldsOneJoinUnderWay) {
    // A machine that connected and has not said HELLO yet holds the only join under way
    // from its address; a second join from there is told "full" while one from elsewhere
    // gets in.
    LoopbackWire wire;
    LoopSession host(wire, hostIp), guest(wire, guestIp), sameAddress(wire, thirdIp);
    openWith(host, loopHost());
    auto silent = wire.machine(thirdIp)->client();
    // Connects at the transport level only and sends nothing more. It happens before the Pump
    // starts, so this connection is already waiting when the host is first serviced. A result of 0
    // would mean there is no peer, and the test would prove nothing.
    ASSERT_NE(silent->connect({hostIp, loopPort}, proto::connectTag), 0u);
    Pump pump(host);
    EXPECT_THROW(openWith(sameAddress, loopAddress("Same")), SessionError);
    openWith(guest, loopAddress());
    EXPECT_EQ(guest.players().size(), 2u);
}

TEST(Session, OneAddressRangeHoldsTwoConnectedMachines) {
    // Two silent joins from two addresses of one /24 hold its two places: a third machine
    // from that /24 is told "full" at once, and one from another /24 gets in.
    LoopbackWire wire;
    const std::uint32_t sameRange = 0x0a000105, sameRange2 = 0x0a000106, sameRange3 = 0x0a000107;
    const std::uint32_t otherRange = 0x0a000201;
    LoopSession host(wire, hostIp), crowded(wire, sameRange3), guest(wire, otherRange);
    openWith(host, loopHost());
    // Neither client ever sends a HELLO, so both keep their places without becoming players. That
    // is why the host still has room for the guest at the end.
    auto one = wire.machine(sameRange)->client(), two = wire.machine(sameRange2)->client();
    ASSERT_NE(one->connect({hostIp, loopPort}, proto::connectTag), 0u);
    ASSERT_NE(two->connect({hostIp, loopPort}, proto::connectTag), 0u);
    Pump pump(host);
    auto start = Clock::now();
    try {
        openWith(crowded, loopAddress("Crowded"));
        FAIL() << "a third machine of the range joined";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    openWith(guest, loopAddress());
    EXPECT_EQ(guest.players().size(), 2u);
}

TEST(Session, JoinWhereNobodyAnswersFailsAfterThreeSeconds) {
    for (auto lobby : {loopAddress, loopSearch}) {
        LoopbackWire wire;  // nobody hosts on it
        LoopSession guest(wire, guestIp);
        auto start = Clock::now();
        EXPECT_THROW(openWith(guest, lobby("Guest", "")), SessionError);
        auto took = Clock::now() - start;
        // Only a lower bound is checked: 100 ms of slack under the 3 s wait, and no upper bound
        // that a slow machine could miss.
        EXPECT_GE(took, milliseconds(2900));
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(Session, AQuitRequestEndsAJoinUnderWay) {
    for (auto lobby : {loopAddress, loopSearch}) {
        LoopbackWire wire;  // nobody answers: the join would wait 3 s
        LoopSession guest(wire, guestIp);
        const auto start = Clock::now();
        // Starts answering true 100 ms into the join, so the request arrives while open() is
        // already waiting.
        guest.handlers.quitRequested = [&] { return Clock::now() - start >= milliseconds(100); };
        // A quit surfaces as SessionAbort, whereas a join that times out raises SessionError. The
        // 2 s limit below also rules out the 3 s timeout as the cause.
        EXPECT_THROW(openWith(guest, lobby("Guest", "")), SessionAbort);
        EXPECT_LT(Clock::now() - start, milliseconds(2000));
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(Session, LeavingRaisesDeletePlayerOnTheOtherSide) {
    for (bool hostLeaves : {false, true}) {
        LoopbackWire wire;
        LoopSession host(wire, hostIp), guest(wire, guestIp);
        Recorder hostEvents(host), guestEvents(guest);
        openWith(host, loopHost());
        {
            Pump pump(host);
            openWith(guest, loopAddress());
        }
        Session& leaver = hostLeaves ? static_cast<Session&>(host) : guest;
        Session& stayer = hostLeaves ? static_cast<Session&>(guest) : host;
        Recorder& stayerEvents = hostLeaves ? guestEvents : hostEvents;
        // The join has already recorded events, so the wait has to look for growth beyond this
        // count and not merely for a non-empty list.
        std::size_t before = stayerEvents.events.size();
        leaver.close();
        ASSERT_TRUE(serviceUntil({&stayer}, [&] { return stayerEvents.events.size() > before; }));
        // playerLeft runs while the entry is still listed, which is removed afterwards.
        EXPECT_EQ(stayerEvents.events.back(), "delete 2") << hostLeaves;
        EXPECT_EQ(stayer.players().size(), 1u);
        // An orderly departure keeps the remaining side open, even when that side is the guest and
        // the host has left. Compare AVanishedMachineIsLostOnTheOtherSide, where the guest's
        // session closes.
        EXPECT_TRUE(stayer.isOpen());
        EXPECT_FALSE(leaver.isOpen());
    }
}

TEST(Session, HostTakesANewPlayerAfterOneLeft) {
    LoopbackWire wire;
    LoopSession host(wire, hostIp);
    Recorder hostEvents(host);
    openWith(host, loopHost());
    for (const char* name : {"First", "Second"}) {
        LoopSession guest(wire, guestIp);
        {
            Pump pump(host);
            // Nothing waits for the first guest's departure before the second joins. The event
            // list at the end shows that the host removed the old player first, since no event
            // ever counts three.
            openWith(guest, loopSearch(name));
        }
        ASSERT_EQ(host.players().size(), 2u);
        EXPECT_EQ(host.players()[1].name, name);
        guest.close();
    }
    // No further Pump runs after the second guest closes, so the host must be serviced here to
    // notice that departure.
    ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
    EXPECT_EQ(hostEvents.events,
              (std::vector<std::string>{"add 1", "add 2", "delete 2", "add 2", "delete 2"}));
}

TEST(Session, AVanishedMachineIsLostOnTheOtherSide) {
    // The joiner loses the session when the host vanishes; the host loses only the player
    // and takes a new one.
    for (bool hostVanishes : {true, false}) {
        LoopbackWire wire;
        LoopSession host(wire, hostIp), guest(wire, guestIp);
        Recorder hostEvents(host), guestEvents(guest);
        openWith(host, loopHost());
        {
            Pump pump(host);
            openWith(guest, loopAddress());
        }
        Session& stayer = hostVanishes ? static_cast<Session&>(guest) : host;
        Recorder& events = hostVanishes ? guestEvents : hostEvents;
        const std::size_t before = events.events.size();
        // Unlike close(), this gives the other side no goodbye; the stayer has to find out by
        // itself while it is being serviced.
        wire.unplug(hostVanishes ? hostIp : guestIp);
        ASSERT_TRUE(serviceUntil({&stayer}, [&] { return events.events.size() > before; }));
        if (hostVanishes) {
            EXPECT_EQ(events.events.back(), "lost");
            EXPECT_FALSE(guest.isOpen());
            EXPECT_EQ(guest.socketFd(), -1);
        } else {
            EXPECT_EQ(events.events.back(), "delete 2");
            EXPECT_TRUE(host.isOpen());
            // Joins from a third address because guestIp has just been unplugged.
            LoopSession next(wire, thirdIp);
            Pump pump(host);
            openWith(next, loopAddress("Next"));
            EXPECT_EQ(next.players()[1].name, "Host");
        }
    }
}

TEST(Session, HostPortInUseCannotBeOpened) {
    LoopbackWire wire;
    // The second session has an address of its own and is still refused once the first one hosts.
    LoopSession first(wire, hostIp), second(wire, guestIp);
    openWith(first, loopHost());
    try {
        openWith(second, loopHost("Other", ";session=Arena"));
        FAIL() << "opened twice";
    } catch (const SessionError& e) {
        // The text names the session that was asked for, "Arena", and not the one already open.
        EXPECT_STREQ(e.what(), "Arena cannot be opened");
    }
    EXPECT_FALSE(second.isOpen());
}

TEST(Session, OpeningFailuresLeaveItClosed) {
    LoopbackWire wire;
    LoopSession s(wire, hostIp);
    try {
        // 99999 is above 65535, the largest port number. The error has to quote the offending
        // field so that the user can find it.
        openWith(s, "mode=create;player=Ann;port=99999");
        FAIL() << "bad lobby opened";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("'port'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.socketFd(), -1);
}

}  // namespace
}  // namespace varnok
