#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/SessionChoice.h"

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

HostPortMap silentRouter() {
    return HostPortMap([] {
        std::vector<std::unique_ptr<RouterMapper>> ways;
        ways.push_back(std::make_unique<SilentRouter>());
        return ways;
    });
}

// A UDP port that is free now, with the next one free too (the session's discovery).
std::uint16_t freePortPair() {
    for (std::uint16_t p = 30000 + static_cast<std::uint16_t>(getpid() % 1000) * 2;; p += 2) {
        bool free = true;
        for (std::uint16_t q : {p, static_cast<std::uint16_t>(p + 1)}) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(q);
            free = free && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
        }
        if (free) return p;
    }
}

// A quit request before the session opens cancels it at once, whatever the settings say.
TEST(OpenSession, CancelledReturnsAtOnce) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann", 1);
    Session s;
    HostPortMap router = silentRouter();
    EXPECT_THROW(openSession(s, true, router), SessionAbort);
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(router.running());
    unsetenv("VARNOK_LOBBY");
}

TEST(OpenSession, LobbySettingsThatCannotBeUnderstoodNameTheSetting) {
    setenv("VARNOK_LOBBY", "mode=create;player=Ann;port=99999", 1);
    Session s;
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
    for (const char* portmap : {"", ";portmap=on", ";portmap=off"}) {
        const std::uint16_t port = freePortPair();
        const std::string lobby = "mode=create;player=Ann;port=" + std::to_string(port) +
                                  ";discovery=" + std::to_string(port + 1) + portmap;
        setenv("VARNOK_LOBBY", lobby.c_str(), 1);
        Session s;
        HostPortMap router = silentRouter();
        openSession(s, false, router);
        ASSERT_TRUE(s.hosting()) << lobby;
        const bool asked = std::string(portmap) != ";portmap=off";
        EXPECT_EQ(router.running(), asked) << lobby;
        if (asked) {
            EXPECT_EQ(router.port(), port) << lobby;
        }
        router.stop();
        s.close();
    }
    unsetenv("VARNOK_LOBBY");
}

}  // namespace
}  // namespace varnok
