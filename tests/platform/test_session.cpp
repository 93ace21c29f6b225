// The session over real ENet and UDP sockets: what its rules need from the transport holds
// on the wire too. The rules themselves are tested over the loopback in tests/net.
#include <gtest/gtest.h>

#include "EnetSessionKit.h"

namespace varnok {
namespace {

using namespace testing;
using std::chrono::milliseconds;

TEST(EnetSession, SearchOrAddressJoinsAndMessagesFlowBothWaysInOrder) {
    for (auto lobby : {searchLobby, addressLobby}) {
        const int port = freePortPair();
        EnetSession host, guest;
        Recorder hostEvents(host), guestEvents(guest);
        openWith(host, hostLobby(port, "Hostess", ";session=Duel"));
        EXPECT_EQ(host.port(), port);
        {
            // The guest's join needs answers from the host, so the pump services the host until
            // this scope ends; afterwards this thread services both.
            Pump pump(host);
            openWith(guest, lobby(port, "Guest", ";session=Duel"));
        }
        ASSERT_EQ(guest.players().size(), 2u);
        EXPECT_EQ(guest.players()[1].name, "Hostess");
        EXPECT_EQ(host.players()[1].name, "Guest");
        EXPECT_GE(guest.socketFd(), 0);
        EXPECT_GE(host.socketFd(), 0);
        std::vector<std::vector<std::uint8_t>> sent;
        for (std::size_t i = 0; i < 60; ++i) {
            // One message of a single byte, one of 1024, then 58 of 144. Message i starts with
            // byte i, so a swap, loss or repeat shows in the comparison.
            std::size_t size = i == 0 ? 1 : i == 1 ? 1024 : 144;
            std::vector<std::uint8_t> m(size);
            for (std::size_t k = 0; k < size; ++k) m[k] = static_cast<std::uint8_t>(i + k);
            sent.push_back(m);
            host.send(host.players()[1].id, m.data(), m.size());
            guest.send(guest.players()[1].id, m.data(), m.size());
        }
        ASSERT_TRUE(serviceUntil({&host, &guest}, [&] {
            // At least, not exactly: a surplus message still ends the wait and then fails the
            // comparison below.
            return hostEvents.messages.size() >= sent.size() &&
                   guestEvents.messages.size() >= sent.size();
        }));
        EXPECT_EQ(hostEvents.messages, sent);
        EXPECT_EQ(guestEvents.messages, sent);
        EXPECT_GT(host.wireBytesSent(), 0u);
        EXPECT_GT(guest.wireBytesReceived(), 0u);
        // Leaving is heard on the other side.
        {
            Pump pump(host);
            guest.close();
        }
        // The guest is player 2 to the host. Its leaving may still be on the way when the pump
        // stops, hence the wait.
        ASSERT_TRUE(serviceUntil({&host}, [&] { return host.players().size() == 1; }));
        EXPECT_EQ(hostEvents.events.back(), "delete 2");
    }
}

TEST(EnetSession, VanishedHostLosesTheSessionWithinSixSeconds) {
    const int port = freePortPair();
    EnetSession host, guest;
    Recorder guestEvents(guest);
    openWith(host, hostLobby(port));
    {
        Pump pump(host);
        openWith(guest, addressLobby(port));
    }
    // The host is never serviced again: to the guest it has vanished.
    auto start = Clock::now();
    // Waits up to 8 s, longer than the 6.5 s allowed, so a loss that comes late still ends the
    // wait and is judged by its time.
    ASSERT_TRUE(serviceUntil(
        {&guest},
        [&] { return !guestEvents.events.empty() && guestEvents.events.back() == "lost"; },
        milliseconds(8000)));
    EXPECT_LT(Clock::now() - start, milliseconds(6500));
    // Nothing here calls close() on the guest: losing the host must itself close the session and
    // give up the socket.
    EXPECT_FALSE(guest.isOpen());
    EXPECT_EQ(guest.socketFd(), -1);
}

TEST(EnetSession, HostPortInUseCannotBeOpened) {
    const int port = freePortPair();
    EnetSession first, second;
    // `first` stays open to the end of the test and so keeps the port taken.
    openWith(first, hostLobby(port));
    // Caught by hand to check the text too, which must name the session asked for.
    try {
        openWith(second, hostLobby(port, "Other", ";session=Arena"));
        FAIL() << "opened twice";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "Arena cannot be opened");
    }
    EXPECT_FALSE(second.isOpen());
}

}  // namespace
}  // namespace varnok
