#include <gtest/gtest.h>

#include "net/Lobby.h"

namespace varnok {
namespace {

TEST(Lobby, ReadsEverySetting) {
    std::string error;
    auto s = parseLobby(
        "mode=join;player=Ann;session=Duel;address=127.0.0.1;port=5000;discovery=5001;"
        "broadcast=127.255.255.255;",
        error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->mode, LobbySettings::Mode::join);
    EXPECT_EQ(s->player, "Ann");
    EXPECT_EQ(s->session, "Duel");
    EXPECT_TRUE(s->sessionGiven);
    EXPECT_EQ(s->address, "127.0.0.1");
    EXPECT_EQ(s->port, 5000);
    EXPECT_EQ(s->discovery, 5001);
    EXPECT_EQ(s->broadcast, "127.255.255.255");
}

TEST(Lobby, DefaultsWhereNotGiven) {
    std::string error;
    auto s = parseLobby("player=Bob=1;mode=create", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->mode, LobbySettings::Mode::create);
    EXPECT_EQ(s->player, "Bob=1");  // only the first '=' separates
    EXPECT_EQ(s->session, "Test");
    EXPECT_FALSE(s->sessionGiven);
    EXPECT_TRUE(s->address.empty());
    EXPECT_EQ(s->port, 47740);
    EXPECT_EQ(s->discovery, 47741);
    EXPECT_TRUE(s->broadcast.empty());
}

struct BadLobby {
    const char* text;
    const char* setting;  // the setting the message must name
};

class LobbyErrors : public ::testing::TestWithParam<BadLobby> {};

TEST_P(LobbyErrors, NameTheSetting) {
    std::string error;
    EXPECT_FALSE(parseLobby(GetParam().text, error));
    EXPECT_NE(error.find(std::string("'") + GetParam().setting + "'"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lobby, LobbyErrors,
    ::testing::Values(BadLobby{"", "mode"}, BadLobby{"player=Ann", "mode"},
                      BadLobby{"mode=create", "player"}, BadLobby{"mode=host;player=Ann", "mode"},
                      BadLobby{"mode=create;player=", "player"},
                      BadLobby{"mode=create;player=A\x01", "player"},
                      BadLobby{"mode=create;player=\xC3", "player"},
                      BadLobby{"mode=create;player=Ann;port=0", "port"},
                      BadLobby{"mode=create;player=Ann;port=65536", "port"},
                      BadLobby{"mode=create;player=Ann;port=12x", "port"},
                      BadLobby{"mode=create;player=Ann;port=-1", "port"},
                      BadLobby{"mode=create;player=Ann;discovery=", "discovery"},
                      BadLobby{"mode=join;player=Ann;broadcast=localhost", "broadcast"},
                      BadLobby{"mode=join;player=Ann;broadcast=1.2.3", "broadcast"},
                      BadLobby{"mode=join;player=Ann;address=", "address"},
                      BadLobby{"mode=join;player=Ann;colour=red", "colour"},
                      BadLobby{"mode=join;player=Ann;player=Bob", "player"},
                      BadLobby{"mode=join;player=Ann;session", "session"}));

}  // namespace
}  // namespace varnok
