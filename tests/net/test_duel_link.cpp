#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MessageFakes.h"
#include "control/Held.h"
#include "control/Step.h"
#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Step.h"
#include "net/SessionEvents.h"
#include "net/StateMessage.h"

// Two headless machines of a paired game stepped against each other through a link that
// delays, jitters (and so reorders), drops, repeats and bunches their messages. One machine
// fires at the other's tank, which drives forward and back across the line of fire. Each
// strike counts once, and the shooter's screen shows each shot ending at the tank when, and
// only when, the target's machine counted it (but for a few in 20 where bursts leave the
// tank's copy without news).

namespace varnok {
namespace {

// Input states of the bindings used here.
constexpr int fire1 = 4, forward2 = 5, back2 = 6, fire2 = 9;

struct Machine {
    Machine(int ownPlayer, bool host) {
        match.player(1).human = match.player(2).human = true;
        match.player(3 - ownPlayer).net = true;
        pairing.start(ownPlayer, host);
        pairing.ownPlaced = true;  // a match under way
    }
    void frame() { stepMatch(match, keys, sound, rnd, &pairing); }
    MatchState match;
    Pairing pairing;
    Controls keys;
    testing::QuietSound sound;
    testing::SeededRandom rnd{5};
};

struct LinkCase {
    const char* name;
    int delay, jitter;  // frame steps each way
    int dropPercent, repeatPercent;
    int stallEvery, stallFor;  // every so many steps nothing arrives for a while, then all
    int twoFatesIn20;          // the most shots in 20 with two fates (see below)
};

struct Queue {
    struct InFlight {
        int due;
        int order;
        StateMessage msg;
    };
    std::vector<InFlight> q;
    int order = 0;
};

class Link {
  public:
    Link(const LinkCase& c, unsigned seed) : c_(c), gen_(seed) {}
    void send(Queue& to, const StateMessage& m, int now) {
        if (clean_ || pick(100) >= c_.dropPercent) {
            const int copies = !clean_ && pick(100) < c_.repeatPercent ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                const int wait = c_.delay + (c_.jitter ? pick(2 * c_.jitter + 1) - c_.jitter : 0);
                to.q.push_back({now + std::max(wait, 0), to.order++, m});
            }
        }
    }
    // What has arrived by `now`, in the order of arrival; none while the link stalls.
    std::vector<StateMessage> arrived(Queue& from, int now) {
        std::vector<StateMessage> out;
        if (!clean_ && c_.stallEvery > 0 && now % c_.stallEvery < c_.stallFor) return out;
        std::stable_sort(from.q.begin(), from.q.end(), [](const auto& a, const auto& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        auto it = from.q.begin();
        for (; it != from.q.end() && it->due <= now; ++it) out.push_back(it->msg);
        from.q.erase(from.q.begin(), it);
        return out;
    }
    // The longest a message can take to arrive.
    int longest() const { return c_.delay + c_.jitter + c_.stallFor + 1; }
    void makeClean() { clean_ = true; }

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
    LinkCase c_;
    std::mt19937 gen_;
    bool clean_ = false;
};

struct Watch {
    std::set<std::uint16_t> struck;  // shots counted on the target's machine
    int strikes = 0;                 // hits there: lives lost, or destructions
    double farthestPast = 0;  // px a struck shell is drawn past the tank on the shooter's screen
    // Each shot's end on the shooter's screen: drawn last at the other tank's drawn copy?
    std::map<std::uint16_t, bool> endedAtTank;
};

// How the target drives: up and down across the line of fire without a stop, or forward and
// back in short runs with stops between (each run and stop shorter than a slow link's round
// trip, so that it turns within the delay again and again).
enum class Drive { sweep, runsAndStops };

// A shell last drawn this near the tank ended at it, as a player sees it.
constexpr double endsAtTank = 26;

class LossyDuel : public ::testing::TestWithParam<std::tuple<LinkCase, bool, Drive>> {};

TEST_P(LossyDuel, EachStrikeCountsOnceAndBothScreensAgree) {
    const LinkCase& c = std::get<0>(GetParam());
    const bool hostShoots = std::get<1>(GetParam());
    const Drive drive = std::get<2>(GetParam());
    // The runs go between 8 and 18 px beside the line of fire: across the edge of a hit.
    const double startY = drive == Drive::sweep ? 320 : 318;
    Machine host(1, true), joiner(2, false);
    for (Machine* m : {&host, &joiner}) {
        // The shooter stands at the left facing right; the target drives up and down
        // across its line of fire. The bonuses lie in the corners, out of the way.
        const int shooter = hostShoots ? 1 : 2, target = 3 - shooter;
        m->match.player(shooter).x = 100;
        m->match.player(shooter).y = 300;
        m->match.player(shooter).heading = 64;
        m->match.player(target).x = 220;
        m->match.player(target).y = startY;
        m->match.player(target).heading = 0;
        for (int n = 1; n <= 2; ++n) m->match.player(n).life = 100;
        m->match.weaponBonus = {20, 460};
        m->match.repairBonus = {620, 460};
    }
    Machine& shooterM = hostShoots ? host : joiner;
    Machine& targetM = hostShoots ? joiner : host;
    const int shooter = hostShoots ? 1 : 2, target = 3 - shooter;
    const int fireKey = shooter == 1 ? fire1 : fire2;
    // The target's keys: player 1's forward and back, or player 2's.
    const int forwardKey = target == 1 ? 0 : forward2, backKey = target == 1 ? 1 : back2;

    Link link(c, 77u + static_cast<unsigned>(hostShoots));
    Queue toHost, toJoiner;
    Watch w;
    // The shooter's screen at the last frame: its shell, where drawn, and the other tank.
    struct Seen {
        bool drawn = false;
        std::uint16_t shot = 0;
        double x = 0, y = 0, tankX = 0, tankY = 0;
    } seen;
    auto frame = [&](int now) {
        const std::int32_t lifeBefore = targetM.match.player(target).life;
        const std::uint16_t struckBefore = targetM.pairing.struckBy;
        for (const StateMessage& m : link.arrived(toHost, now))
            applyState(host.match, host.pairing, m.data(), m.size(), host.sound, host.rnd);
        for (const StateMessage& m : link.arrived(toJoiner, now))
            applyState(joiner.match, joiner.pairing, m.data(), m.size(), joiner.sound, joiner.rnd);
        host.frame();
        joiner.frame();
        // Destroyed, the target's tank starts again on the line of fire (before its machine
        // says where: a place the rules could give, far enough from the shooter).
        if (targetM.match.player(target).life > lifeBefore) {
            targetM.match.player(target).x = 220;
            targetM.match.player(target).y = startY;
        }
        link.send(toJoiner, encodeState(host.match, ownStamp(host.pairing)), now);
        link.send(toHost, encodeState(joiner.match, ownStamp(joiner.pairing)), now);

        // Counted on the target's machine: each strike by a shot not counted before.
        const std::uint16_t struckBy = targetM.pairing.struckBy;
        EXPECT_EQ(targetM.match.player(target).life != lifeBefore, struckBy != struckBefore)
            << "a strike without a new shot's number, or a new number without a strike, step "
            << now;
        if (struckBy != struckBefore) {
            ++w.strikes;
            EXPECT_TRUE(w.struck.insert(struckBy).second)
                << "shot " << struckBy << " counted twice, step " << now;
        }
        // A shot that struck there stays out of flight there.
        if (targetM.pairing.otherShot == struckBy && struckBy != 0) {
            EXPECT_EQ(targetM.match.shell(shooter).x, 0) << "step " << now;
        }
        // On the shooter's screen it is not drawn flying on once it struck there.
        const Shell& shell = shooterM.match.shell(shooter);
        const Tank& copy = shooterM.match.player(target);
        const bool shown = drawn(shell);
        const std::uint16_t shot = shooterM.pairing.ownShot;
        if (shown && w.struck.count(shot)) {
            // How far past the tank it is drawn, along its line.
            const Displacement u = motion(shell.heading, 1);
            const double past = (drawnX(shell) - copy.x) * u.x + (drawnY(shell) - copy.y) * u.y;
            w.farthestPast = std::max(w.farthestPast, past);
        }
        // A shot's end there: where its shell was last drawn.
        if (seen.drawn && (!shown || seen.shot != shot)) {
            w.endedAtTank[seen.shot] =
                std::hypot(seen.x - seen.tankX, seen.y - seen.tankY) < endsAtTank;
        }
        seen = {shown, shot, drawnX(shell), drawnY(shell), copy.x, copy.y};
    };

    int now = 0;
    testing::setHeld(shooterM.keys, fireKey, true);
    bool forward = true;
    for (; now < 4000; ++now) {
        if (drive == Drive::sweep) {
            // Forward (up) and back, between 20 px above and below the line of fire.
            const double y = targetM.match.player(target).y;
            if (y <= 280) forward = false;
            if (y >= 320) forward = true;
            testing::setHeld(targetM.keys, forwardKey, forward);
            testing::setHeld(targetM.keys, backKey, !forward);
        } else {
            // 5 steps (10 px) forward (towards the line), a stop of 13, 5 back, a stop of 14.
            const int phase = now % 37;
            const double y = targetM.match.player(target).y;
            testing::setHeld(targetM.keys, forwardKey, phase < 18 && y > startY - 10);
            testing::setHeld(targetM.keys, backKey, phase >= 18 && y < startY);
        }
        frame(now);
    }
    shooterM.keys = Controls{};
    targetM.keys = Controls{};
    link.makeClean();
    for (const int end = now + 200; now < end; ++now) frame(now);

    EXPECT_GE(w.strikes, 20) << "too few strikes to show anything, of " << shooterM.pairing.ownShot
                             << " shots; target at " << targetM.match.player(target).x << ", "
                             << targetM.match.player(target).y;
    // Held where it met the tank's copy, a shell that struck is never drawn beyond its reach.
    EXPECT_LE(w.farthestPast, hitDistance)
        << "a shell that struck there was drawn " << w.farthestPast << " px past the tank here";
    // Two fates: a shot that ends at the tank on one screen and not on the other.
    int twoFates = 0;
    for (const auto& [shot, atTank] : w.endedAtTank)
        twoFates += atTank != (w.struck.count(shot) > 0);
    const int shots = static_cast<int>(w.endedAtTank.size());
    std::printf("%s: %d shots, %d struck, %d with two fates; drawn at most %.1f px past\n", c.name,
                shots, w.strikes, twoFates, w.farthestPast);
    EXPECT_LE(twoFates * 20, c.twoFatesIn20 * shots)
        << twoFates << " of " << shots << " shots end at the tank on one screen only";
    // Lives and scores agree on both screens, and the destructions are the strikes' own.
    const std::int32_t life = targetM.match.player(target).life;
    const std::int32_t score = targetM.match.player(shooter).score;
    EXPECT_EQ(score * 10 + (100 - life) / 10, w.strikes);
    for (const Machine* m : {&host, &joiner}) {
        EXPECT_EQ(m->match.player(target).life, life);
        EXPECT_EQ(m->match.player(shooter).score, score);
        EXPECT_EQ(m->match.player(target).score, 0);
        EXPECT_EQ(m->match.player(shooter).life, 100);
    }
    // Every claim of an honest machine is one its controls could make, however the link
    // delays, drops, repeats or bunches it.
    EXPECT_EQ(host.pairing.claims.refused, 0u);
    EXPECT_EQ(joiner.pairing.claims.refused, 0u);
    // At rest the two screens show the same places.
    EXPECT_NEAR(host.match.player(target).y, joiner.match.player(target).y, 1e-9);
    EXPECT_NEAR(host.match.player(shooter).y, joiner.match.player(shooter).y, 1e-9);
}

// Bursts leave the other tank's copy without news for a while, the reckoning with it.
const LinkCase links[] = {
    {"even0", 0, 0, 0, 0, 0, 0, 1},       {"even5", 5, 0, 0, 0, 0, 0, 1},
    {"jitter", 3, 2, 0, 0, 0, 0, 1},      {"lossy", 3, 1, 2, 0, 0, 0, 1},
    {"repeats", 2, 1, 0, 10, 0, 0, 1},    {"bursts", 2, 0, 0, 0, 40, 6, 2},
    {"everything", 3, 2, 5, 5, 50, 5, 2},
};

INSTANTIATE_TEST_SUITE_P(Links, LossyDuel,
                         ::testing::Combine(::testing::ValuesIn(links), ::testing::Bool(),
                                            ::testing::Values(Drive::sweep, Drive::runsAndStops)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_hostFires" : "_joinerFires") +
                                    (std::get<2>(info.param) == Drive::sweep ? "_sweep"
                                                                             : "_runsAndStops");
                         });

// At the join each machine places its own tank anew (the joining one once the host's first
// message shows where the host's tank stands). Each screen draws the other machine's tank
// once, where that machine placed it: never at a place of its own guessing first.
TEST(JoinOverALink, EachScreenDrawsTheOtherTankOnceWhereItsMachinePlacedIt) {
    for (int delay : {0, 1, 3, 6}) {
        Machine host(1, true), joiner(2, false);
        joiner.pairing.ownPlaced = false;
        const std::vector<SessionPlayer> hostList = {{7, "Host", false}, {9, "Guest", true}};
        const std::vector<SessionPlayer> joinerList = {{9, "Guest", false}, {7, "Host", true}};
        playerJoined(host.match, hostList, 1, host.rnd);
        playerJoined(joiner.match, joinerList, 2, joiner.rnd);
        struct InFlight {
            int due;
            std::vector<std::uint8_t> bytes;
        };
        std::vector<InFlight> toHost, toJoiner;
        std::set<std::pair<double, double>> hostSaw, joinerSaw;
        for (int now = 0; now < 40 + 2 * delay; ++now) {
            for (auto [q, m] : {std::pair{&toHost, &host}, std::pair{&toJoiner, &joiner}}) {
                while (!q->empty() && q->front().due <= now) {
                    applyState(m->match, m->pairing, q->front().bytes.data(),
                               q->front().bytes.size(), m->sound, m->rnd);
                    q->erase(q->begin());
                }
            }
            host.frame();
            joiner.frame();
            sendState(host.match, host.pairing, hostList,
                      [&](std::uint32_t, const std::uint8_t* d, std::size_t n) {
                          toJoiner.push_back({now + delay, {d, d + n}});
                      });
            sendState(joiner.match, joiner.pairing, joinerList,
                      [&](std::uint32_t, const std::uint8_t* d, std::size_t n) {
                          toHost.push_back({now + delay, {d, d + n}});
                      });
            if (host.match.player(2).shown)
                hostSaw.insert({host.match.player(2).x, host.match.player(2).y});
            if (joiner.match.player(1).shown)
                joinerSaw.insert({joiner.match.player(1).x, joiner.match.player(1).y});
        }
        ASSERT_TRUE(joiner.pairing.ownPlaced) << "delay " << delay;
        EXPECT_EQ(host.pairing.claims.refused, 0u) << "delay " << delay;
        EXPECT_EQ(joiner.pairing.claims.refused, 0u) << "delay " << delay;
        const std::pair<double, double> guestPlace{joiner.match.player(2).x,
                                                   joiner.match.player(2).y};
        const std::pair<double, double> hostPlace{host.match.player(1).x, host.match.player(1).y};
        EXPECT_EQ(hostSaw, std::set{guestPlace}) << "delay " << delay;
        EXPECT_EQ(joinerSaw, std::set{hostPlace}) << "delay " << delay;
    }
}

}  // namespace
}  // namespace varnok
