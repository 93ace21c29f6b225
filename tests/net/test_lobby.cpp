/*
 * Feeds parseLobby texts of name=value settings joined by ';' and checks what comes back. The
 * tests at the start use accepted texts and compare the parsed fields, both those given and those
 * left to defaults. The table at the end holds refused texts: each must yield no result and leave
 * a message in the error string that quotes the setting at fault.
 */
#include <gtest/gtest.h>

#include "net/Lobby.h"

namespace varnok {
namespace {

TEST(Lobby, ReadsEverySetting) {
    std::string error;
    // The text ends in ';', so a closing separator must not be taken for one more, nameless
    // setting.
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
    // The text does not mention portmap, so its default is on when joining too.
    EXPECT_TRUE(s->portmap);
}

TEST(Lobby, AddressTakesHostNameAndPort) {
    struct Case {
        const char* text;
        const char* address;
        std::uint16_t port;
    };
    // Without a port the address gets 47740. The last case uses the highest 16-bit port and puts
    // another setting behind it, so the port must end at the ';'.
    for (const Case& c : {Case{"address=game.example.net", "game.example.net", 47740},
                          Case{"address=11.0.0.1:2350", "11.0.0.1", 2350},
                          Case{"address=router:65535;discovery=9", "router", 65535}}) {
        std::string error;
        auto s = parseLobby(std::string("mode=join;player=Ann;") + c.text, error);
        ASSERT_TRUE(s) << c.text << ": " << error;
        EXPECT_EQ(s->address, c.address) << c.text;
        EXPECT_EQ(s->port, c.port) << c.text;
    }
}

TEST(Lobby, PortmapTurnsOff) {
    std::string error;
    auto s = parseLobby("mode=create;player=Ann;portmap=off", error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->portmap);
    s = parseLobby("mode=create;player=Ann;portmap=on", error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->portmap);
}

TEST(Lobby, DefaultsWhereNotGiven) {
    std::string error;
    // Here player stands before mode, so the settings may come in either order.
    auto s = parseLobby("player=Bob=1;mode=create", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->mode, LobbySettings::Mode::create);
    EXPECT_EQ(s->player, "Bob=1");  // only the first '=' separates
    EXPECT_EQ(s->session, "Test");
    // Tells the default name "Test" apart from the same name typed by the player.
    EXPECT_FALSE(s->sessionGiven);
    EXPECT_TRUE(s->address.empty());
    EXPECT_EQ(s->port, 47740);
    EXPECT_EQ(s->discovery, 47741);
    EXPECT_TRUE(s->broadcast.empty());
    EXPECT_TRUE(s->portmap);  // hosting asks the router unless told not to
}

struct BadLobby {
    const char* text;
    const char* setting;  // the setting the message must name
};

class LobbyErrors : public ::testing::TestWithParam<BadLobby> {};

TEST_P(LobbyErrors, NameTheSetting) {
    std::string error;
    EXPECT_FALSE(parseLobby(GetParam().text, error));
    // The quotes make the match exact: 'port' is not found in a message that names 'portmap'.
    EXPECT_NE(error.find(std::string("'") + GetParam().setting + "'"), std::string::npos) << error;
}

// An empty text lacks both mode and player, and mode is the one named. Ports 0 and 65536 lie just
// outside the range. "\xC3" starts a two-byte UTF-8 character that never ends. A port given both
// in the address and by itself is refused even when the two agree, and port is blamed. Unknown,
// repeated and '='-less settings are errors, not ignored.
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
                      BadLobby{"mode=join;player=Ann;address=h:", "address"},
                      BadLobby{"mode=join;player=Ann;address=:5000", "address"},
                      BadLobby{"mode=join;player=Ann;address=h:0", "address"},
                      BadLobby{"mode=join;player=Ann;address=h:1:2", "address"},
                      BadLobby{"mode=join;player=Ann;address=h:5000;port=5000", "port"},
                      BadLobby{"mode=create;player=Ann;portmap=no", "portmap"},
                      BadLobby{"mode=join;player=Ann;colour=red", "colour"},
                      BadLobby{"mode=join;player=Ann;player=Bob", "player"},
                      BadLobby{"mode=join;player=Ann;session", "session"}));

}  // namespace
}  // namespace varnok
