#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/SessionChoice.h"
#include "net/Loopback.h"

namespace varnok {
namespace {

// A router that never answers, counting how often it is asked to map a port: no traffic
// leaves the test.
struct SilentRouter : RouterMapper {
    const char* name() const override { return "UPnP"; }
    std::optional<RouterMapping> add(std::uint16_t, std::chrono::seconds, Clock::time_point,
                                     bool& answered, std::string&) override {
        answered = false;
        return std::nullopt;
    }
    void remove(std::uint16_t, Clock::time_point) override {}
};

// The list is filled with push_back because unique_ptr cannot be copied out of an initializer
// list.
HostPortMap silentRouter() {
    return HostPortMap([] {
        std::vector<std::unique_ptr<RouterMapper>> ways;
        ways.push_back(std::make_unique<SilentRouter>());
        return ways;
    });
}

// A quit request before the session opens cancels it at once, whatever the settings say.
TEST(OpenSession, CancelledReturnsAtOnce) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann", 1);
    LoopbackWire wire;
    Session s{wire.machine(0x0a000001)};
    HostPortMap router = silentRouter();
    EXPECT_THROW(openSession(s, true, router), SessionAbort);
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(router.running());
    unsetenv("VARNOK_LOBBY");
}

TEST(OpenSession, LobbySettingsThatCannotBeUnderstoodNameTheSetting) {
    // 99999 is above 65535, the largest port number, while the other settings are the ones the
    // test above uses.
    setenv("VARNOK_LOBBY", "mode=create;player=Ann;port=99999", 1);
    LoopbackWire wire;
    Session s{wire.machine(0x0a000001)};
    HostPortMap router = silentRouter();
    try {
        openSession(s, false, router);
        FAIL() << "bad lobby opened";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("'port'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(router.running());
    unsetenv("VARNOK_LOBBY");
}

// A created session asks the router for its own port, unless portmap=off.
TEST(OpenSession, HostingAsksTheRouterForTheSessionPort) {
    // Leaving portmap out must act like portmap=on; only the third pass expects no request.
    for (const char* portmap : {"", ";portmap=on", ";portmap=off"}) {
        const std::uint16_t port = 23450;
        const std::string lobby = "mode=create;player=Ann;port=" + std::to_string(port) +
                                  ";discovery=" + std::to_string(port + 1) + portmap;
        setenv("VARNOK_LOBBY", lobby.c_str(), 1);
        LoopbackWire wire;
        Session s{wire.machine(0x0a000001)};
        HostPortMap router = silentRouter();
        openSession(s, false, router);
        ASSERT_TRUE(s.hosting()) << lobby;
        const bool asked = std::string(portmap) != ";portmap=off";
        EXPECT_EQ(router.running(), asked) << lobby;
        if (asked) {
            EXPECT_EQ(router.port(), port) << lobby;
        }
        // The next pass uses the same two ports, 23450 and 23451, so both objects are shut down
        // first.
        router.stop();
        s.close();
    }
    unsetenv("VARNOK_LOBBY");
}

}  // namespace
}  // namespace varnok
