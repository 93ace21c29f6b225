#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/SessionChoice.h"
#include "platform/SystemNetwork.h"

namespace varnok {
namespace {

// A quit request before the session opens cancels it at once, whatever the settings say.
TEST(OpenSession, CancelledReturnsAtOnce) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann", 1);
    Session s{systemNetwork()};
    EXPECT_THROW(openSession(s, true), SessionAbort);
    EXPECT_FALSE(s.isOpen());
    unsetenv("VARNOK_LOBBY");
}

TEST(OpenSession, LobbySettingsThatCannotBeUnderstoodNameTheSetting) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann;port=99999", 1);
    Session s{systemNetwork()};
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
