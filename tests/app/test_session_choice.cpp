#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/SessionChoice.h"
#include "net/Loopback.h"

namespace varnok {
namespace {

// A quit request before the session opens cancels it at once, whatever the settings say.
TEST(OpenSession, CancelledReturnsAtOnce) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann", 1);
    LoopbackWire wire;
    Session s{wire.machine(0x0a000001)};
    EXPECT_THROW(openSession(s, true), SessionAbort);
    EXPECT_FALSE(s.isOpen());
    unsetenv("VARNOK_LOBBY");
}

TEST(OpenSession, LobbySettingsThatCannotBeUnderstoodNameTheSetting) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann;port=99999", 1);
    LoopbackWire wire;
    Session s{wire.machine(0x0a000001)};
    try {
        openSession(s, false);
        FAIL() << "bad lobby opened";
    } catch (const SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("'port'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s.isOpen());
    unsetenv("VARNOK_LOBBY");
}

}  // namespace
}  // namespace varnok
