#include <gtest/gtest.h>

#include "test_session_kit.h"

namespace varnok {
namespace {

using namespace testkit;
using std::chrono::milliseconds;

// Every test takes its own pair of ports so that the tests can run in parallel. They lie
// below the kernel's ephemeral range, where another test's client socket may land.
struct JoinCase {
    const char* what;
    int port;
    std::string (*lobby)(int, const std::string&, const std::string&);
    const char* extra;
};

class SessionJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SessionJoin, BothSidesListTheirOwnPlayerFirst) {
    const JoinCase& c = GetParam();
    EnetSession host, guest;
    Recorder hostEvents(host), guestEvents(guest);
    openWith(host, hostLobby(c.port, "Hostess", ";session=Duel"));
    ASSERT_TRUE(host.isOpen());
    ASSERT_EQ(host.players().size(), 1u);
    {
        Pump pump(host);
        openWith(guest, c.lobby(c.port, "Guest", c.extra));
    }
    // The joiner's own playerJoined ran inside open(), with both entries present.
    EXPECT_EQ(guestEvents.events, (std::vector<std::string>{"add 2"}));
    EXPECT_EQ(hostEvents.events, (std::vector<std::string>{"add 1", "add 2"}));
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
    EXPECT_EQ(guest.players()[0].id, host.players()[1].id);
    EXPECT_EQ(guest.players()[1].id, host.players()[0].id);
    EXPECT_NE(host.players()[0].id, 0u);
    EXPECT_NE(host.players()[1].id, 0u);
    EXPECT_NE(host.players()[0].id, host.players()[1].id);
    EXPECT_GE(guest.socketFd(), 0);
    EXPECT_GE(host.socketFd(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Session, SessionJoin,
    ::testing::Values(JoinCase{"search", 21000, searchLobby, ""},
                      JoinCase{"searchNamed", 21010, searchLobby, ";session=Duel"},
                      JoinCase{"address", 21020, addressLobby, ""},
                      JoinCase{"addressNamed", 21030, addressLobby, ";session=Duel"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Session, JoinRefusesAnotherSessionName) {
    struct Case {
        int port;
        std::string (*lobby)(int, const std::string&, const std::string&);
    };
    for (Case c : {Case{21040, addressLobby}, Case{21050, searchLobby}}) {
        EnetSession host, guest;
        openWith(host, hostLobby(c.port, "Host", ";session=Duel"));
        Pump pump(host);
        EXPECT_THROW(openWith(guest, c.lobby(c.port, "Guest", ";session=Other")), SessionError)
            << c.port;
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(Session, MessagesFlowBothWaysInOrder) {
    EnetSession host, guest;
    Recorder hostEvents(host), guestEvents(guest);
    openWith(host, hostLobby(21060));
    {
        Pump pump(host);
        openWith(guest, addressLobby(21060));
    }
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t i = 0; i < 60; ++i) {
        std::size_t size = i == 0 ? 1 : i == 1 ? 1024 : 144;
        std::vector<std::uint8_t> m(size);
        for (std::size_t k = 0; k < size; ++k) m[k] = static_cast<std::uint8_t>(i + k);
        sent.push_back(m);
        host.send(host.players()[1].id, m.data(), m.size());
        guest.send(guest.players()[1].id, m.data(), m.size());
    }
    ASSERT_TRUE(serviceUntil({&host, &guest}, [&] {
        return hostEvents.messages.size() >= sent.size() &&
               guestEvents.messages.size() >= sent.size();
    }));
    EXPECT_EQ(hostEvents.messages, sent);
    EXPECT_EQ(guestEvents.messages, sent);
}

TEST(Session, MessagesToAnyoneElseOrOfBadSizeAreNotSent) {
    EnetSession host, guest;
    Recorder guestEvents(guest);
    openWith(host, hostLobby(21070));
    {
        Pump pump(host);
        openWith(guest, addressLobby(21070));
    }
    std::vector<std::uint8_t> big(1025, 1), one{42};
    std::uint32_t other = host.players()[1].id;
    host.send(host.players()[0].id, one.data(), one.size());  // to itself
    host.send(other + 1, one.data(), one.size());
    host.send(other, big.data(), big.size());
    host.send(other, one.data(), 0);
    host.send(other, one.data(), one.size());  // the only one that goes
    ASSERT_TRUE(serviceUntil({&host, &guest}, [&] { return !guestEvents.messages.empty(); }));
    serviceUntil(
        {&host, &guest}, [] { return false; }, milliseconds(200));
    EXPECT_EQ(guestEvents.messages, (std::vector<std::vector<std::uint8_t>>{one}));
}

TEST(Session, ThirdMachineHearsFullAtOnce) {
    EnetSession host, guest, third;
    openWith(host, hostLobby(21080));
    Pump pump(host);
    openWith(guest, addressLobby(21080));
    auto start = Clock::now();
    try {
        openWith(third, addressLobby(21080, "Third"));
        FAIL() << "the third machine joined";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
    EXPECT_FALSE(third.isOpen());
}

TEST(Session, JoinWhereNobodyAnswersFailsAfterThreeSeconds) {
    struct Case {
        const char* what;
        std::string lobby;
    };
    // Nothing listens on these ports.
    const Case cases[] = {{"address", addressLobby(21090)}, {"search", searchLobby(21092)}};
    for (const Case& c : cases) {
        EnetSession guest;
        auto start = Clock::now();
        EXPECT_THROW(openWith(guest, c.lobby), SessionError) << c.what;
        auto took = Clock::now() - start;
        EXPECT_GE(took, milliseconds(2900)) << c.what;
        EXPECT_LT(took, milliseconds(4500)) << c.what;
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(Session, LeavingRaisesDeletePlayerOnTheOtherSide) {
    for (bool hostLeaves : {false, true}) {
        int port = hostLeaves ? 21100 : 21110;
        EnetSession host, guest;
        Recorder hostEvents(host), guestEvents(guest);
        openWith(host, hostLobby(port));
        {
            Pump pump(host);
            openWith(guest, addressLobby(port));
        }
        Session& leaver = hostLeaves ? host : guest;
        Session& stayer = hostLeaves ? guest : host;
        Recorder& stayerEvents = hostLeaves ? guestEvents : hostEvents;
        std::size_t before = stayerEvents.events.size();
        {
            Pump pump(stayer);
            leaver.close();
        }
        ASSERT_TRUE(serviceUntil({&stayer}, [&] { return stayerEvents.events.size() > before; }));
        // playerLeft runs while the entry is still listed, which is removed afterwards.
        EXPECT_EQ(stayerEvents.events.back(), "delete 2") << hostLeaves;
        EXPECT_EQ(stayer.players().size(), 1u);
        EXPECT_TRUE(stayer.isOpen());
        EXPECT_FALSE(leaver.isOpen());
    }
}

TEST(Session, HostTakesANewPlayerAfterOneLeft) {
    EnetSession host;
    Recorder hostEvents(host);
    openWith(host, hostLobby(21120));
    for (const char* name : {"First", "Second"}) {
        EnetSession guest;
        {
            Pump pump(host);
            openWith(guest, searchLobby(21120, name));
        }
        ASSERT_EQ(host.players().size(), 2u);
        EXPECT_EQ(host.players()[1].name, name);
        Pump pump(host);
        guest.close();
    }
    ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
    EXPECT_EQ(hostEvents.events,
              (std::vector<std::string>{"add 1", "add 2", "delete 2", "add 2", "delete 2"}));
}

TEST(Session, VanishedHostLosesTheSessionWithinSixSeconds) {
    EnetSession host, guest;
    Recorder guestEvents(guest);
    openWith(host, hostLobby(21130));
    {
        Pump pump(host);
        openWith(guest, addressLobby(21130));
    }
    // The host is never serviced again: to the guest it has vanished.
    auto start = Clock::now();
    ASSERT_TRUE(serviceUntil(
        {&guest},
        [&] { return !guestEvents.events.empty() && guestEvents.events.back() == "lost"; },
        milliseconds(8000)));
    EXPECT_LT(Clock::now() - start, milliseconds(6500));
    EXPECT_FALSE(guest.isOpen());
    EXPECT_EQ(guest.socketFd(), -1);
}

TEST(Session, HostPortInUseCannotBeOpened) {
    EnetSession first, second;
    openWith(first, hostLobby(21140));
    try {
        openWith(second, hostLobby(21140, "Other", ";session=Arena"));
        FAIL() << "opened twice";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "Arena cannot be opened");
    }
    EXPECT_FALSE(second.isOpen());
}

TEST(Session, OpeningFailuresLeaveItClosed) {
    EnetSession s;
    try {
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
