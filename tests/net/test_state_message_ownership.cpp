#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "MessageFakes.h"
#include "control/Held.h"
#include "control/Step.h"
#include "match/Step.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

// Input states of the bindings used here.
constexpr int keyW = 0, keySpace = 4, keyUp = 5;

// ---------------------------------------------------------------------------------------
// Which fields a receiver takes from the other machine's message, and which it keeps.

enum class Owner { player1, player2, bonus };
// Whose decision a field is: the player's own machine, except the score, which the other
// player's machine decides (a destruction there scores here); the bonuses the host's.
enum class DecidedBy { ownersMachine, otherPlayersMachine, host };

struct FieldRow {
    const char* field;
    Owner owner;
    DecidedBy decidedBy;
    double (*get)(const MatchState&);
};

const FieldRow fieldRows[] = {
    {"tank 1 x", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.player(1).x; }},
    {"tank 1 y", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.player(1).y; }},
    {"tank 1 ang", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(1).heading); }},
    {"tank 1 spd", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(1).speed); }},
    {"life 1", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(1).life); }},
    {"power 1", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(1).hasWeaponBonus); }},
    {"score 1", Owner::player1, DecidedBy::otherPlayersMachine,
     [](const MatchState& s) { return double(s.player(1).score); }},
    {"shell 1 x", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.shell(1).x; }},
    {"shell 1 y", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.shell(1).y; }},
    {"shell 1 ang", Owner::player1, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.shell(1).heading); }},
    {"tank 2 x", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.player(2).x; }},
    {"tank 2 y", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.player(2).y; }},
    {"tank 2 ang", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(2).heading); }},
    {"tank 2 spd", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(2).speed); }},
    {"life 2", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(2).life); }},
    {"power 2", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.player(2).hasWeaponBonus); }},
    {"score 2", Owner::player2, DecidedBy::otherPlayersMachine,
     [](const MatchState& s) { return double(s.player(2).score); }},
    {"shell 2 x", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.shell(2).x; }},
    {"shell 2 y", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return s.shell(2).y; }},
    {"shell 2 ang", Owner::player2, DecidedBy::ownersMachine,
     [](const MatchState& s) { return double(s.shell(2).heading); }},
    {"weapon bonus x", Owner::bonus, DecidedBy::host,
     [](const MatchState& s) { return double(s.weaponBonus.x); }},
    {"weapon bonus y", Owner::bonus, DecidedBy::host,
     [](const MatchState& s) { return double(s.weaponBonus.y); }},
    {"repair bonus x", Owner::bonus, DecidedBy::host,
     [](const MatchState& s) { return double(s.repairBonus.x); }},
    {"repair bonus y", Owner::bonus, DecidedBy::host,
     [](const MatchState& s) { return double(s.repairBonus.y); }},
};

// Two states that differ in every carried field, with tanks, shells and bonuses far enough
// apart that nothing is hit or taken.
MatchState receiverState() {
    MatchState match;
    match.player(1) = {100, 150, 10, 2, 70, 3, 0, true, false, "one"};
    match.player(2) = {500, 400, -20, -2, 80, 4, 1, true, false, "two"};
    match.shell(1) = {200, 150, 64};
    match.shell(2) = {400, 400, -64};
    match.weaponBonus.x = 30;
    match.weaponBonus.y = 460;
    match.repairBonus.x = 600;
    match.repairBonus.y = 120;
    match.spin = 44;
    return match;
}

MatchState senderState() {
    MatchState match;
    match.player(1) = {120, 170, 12, 0, 60, 5, 1, true, false, "x"};
    match.player(2) = {480, 380, -22, 2, 90, 6, 0, true, false, "y"};
    match.shell(1) = {220, 160, 60};
    match.shell(2) = {380, 390, -60};
    match.weaponBonus.x = 40;
    match.weaponBonus.y = 450;
    match.repairBonus.x = 590;
    match.repairBonus.y = 130;
    match.spin = -8;
    return match;
}

TEST(NetOwnership, ReceiverTakesOnlyWhatTheOtherMachineDecides) {
    for (int own = 1; own <= 2; ++own) {
        for (bool hosting : {true, false}) {
            MatchState match = receiverState();
            match.player(own == 1 ? 2 : 1).net = true;
            // Our first shot struck the other tank at its last 10 of life there, which
            // scores one for us.
            match.player(3 - own).life = 10;
            const MatchState before = match;
            MatchState sent = senderState();
            sent.player(own).score = match.player(own).score + 1;
            Pairing pairing;
            pairing.start(own, hosting);
            pairing.ownPlaced = true;  // a match under way
            pairing.ownShot = 1;
            testing::QuietSound sound;
            testing::SeededRandom rnd(9);
            StateStamp stamp;
            stamp.shot = 1;  // the other machine's first shot
            stamp.struck = 1;
            const StateMessage m = encodeState(sent, stamp);
            ASSERT_TRUE(applyState(match, pairing, m.data(), m.size(), sound, rnd));

            for (const FieldRow& r : fieldRows) {
                const int player = r.owner == Owner::player1 ? 1 : 2;
                bool taken = false;
                switch (r.decidedBy) {
                    case DecidedBy::ownersMachine:
                        taken = player != own;
                        break;
                    case DecidedBy::otherPlayersMachine:
                        taken = player == own;
                        break;
                    case DecidedBy::host:
                        taken = !hosting;
                        break;
                }
                const double want = taken ? r.get(sent) : r.get(before);
                EXPECT_EQ(r.get(match), want)
                    << r.field << (taken ? " taken" : " kept") << " by the "
                    << (hosting ? "hosting" : "joining") << " machine driving player " << own;
            }
            EXPECT_EQ(match.spin, 44);
            EXPECT_EQ(match.player(1).name, "one");
            EXPECT_EQ(match.player(2).name, "two");
        }
    }
}

TEST(NetOwnership, NothingIsTakenBeforeThePairingOrFromAKeyMessage) {
    MatchState match = receiverState();
    const MatchState before = match;
    Pairing unpaired;
    testing::QuietSound sound;
    testing::SeededRandom rnd(9);
    StateMessage m = encodeState(senderState());
    EXPECT_FALSE(applyState(match, unpaired, m.data(), m.size(), sound, rnd));
    Pairing pairing;
    pairing.start(1, true);
    m[4] = 1;  // kind 1
    EXPECT_FALSE(applyState(match, pairing, m.data(), m.size(), sound, rnd));
    EXPECT_EQ(encodeState(match), encodeState(before));
}

// ---------------------------------------------------------------------------------------
// One machine of a paired game, for the rules of a single receiver.

struct Machine {
    Machine(int ownPlayer, bool host) {
        match.player(1).human = match.player(2).human = true;
        match.player(3 - ownPlayer).net = true;
        for (int n = 1; n <= 2; ++n) match.player(n).life = 100;
        // Tanks apart, bonuses in the corners unless a test places them.
        match.player(1).x = 100;
        match.player(1).y = 300;
        match.player(2).x = 500;
        match.player(2).y = 300;
        match.weaponBonus.x = 20;
        match.weaponBonus.y = 460;
        match.repairBonus.x = 620;
        match.repairBonus.y = 460;
        pairing.start(ownPlayer, host);
        // A match under way: the joining machine has placed its tank since the join.
        pairing.ownPlaced = true;
    }
    // A message from the other machine's next step (`skip` steps lost before it), showing
    // its shot `shot` and saying which of ours struck there.
    bool receive(const MatchState& sender, std::uint16_t shot = 1, std::uint16_t struck = 0,
                 int skip = 0) {
        // The other machine steps as this one does; lost messages leave gaps.
        sentStep = static_cast<std::uint16_t>(std::max<int>(sentStep + 1, frames + 1) + skip);
        const StateMessage m = encodeState(sender, {sentStep, echo, shot, struck});
        return applyState(match, pairing, m.data(), m.size(), sound, rnd);
    }
    void frame() {
        stepMatch(match, keys, sound, rnd, &pairing);
        ++frames;
    }
    MatchState match;
    Pairing pairing;
    Controls keys;
    testing::QuietSound sound;
    testing::SeededRandom rnd{5};
    std::uint16_t sentStep = 0;
    std::uint16_t echo = 0;  // the last of our steps the other machine says it heard
    int frames = 0;
};

// The other machine's view: the receiving machine's tank 1 at (100, 300) and its own tank 2
// at (500, 300), with its shell flying left towards tank 1.
MatchState otherView(double shellX, std::int32_t shellAng = -64) {
    MatchState match;
    for (int n = 1; n <= 2; ++n) match.player(n).life = 100;
    match.player(1).x = 100;
    match.player(1).y = 300;
    match.player(2).x = 500;
    match.player(2).y = 300;
    match.player(2).heading = shellAng;  // the gun points where its shell flies
    match.shell(2) = {shellX, 300, shellAng};
    match.weaponBonus.x = 20;
    match.weaponBonus.y = 460;
    match.repairBonus.x = 620;
    match.repairBonus.y = 460;
    return match;
}

// A shot counts once by its number: later messages of the other machine, sent before it
// heard of the hit, show it flying on past our tank or (resent) far behind it; a shot with a
// new number counts again, wherever it flies.
TEST(NetOwnership, AShotThatStruckHereCountsOnceWhateverLaterMessagesShow) {
    Machine m(1, true);
    ASSERT_TRUE(m.receive(otherView(140), 1));
    int frames = 0;
    while (m.match.player(1).life == 100 && frames < 20) {
        m.frame();
        ++frames;
    }
    ASSERT_EQ(m.match.player(1).life, 90) << "the shell never hit";
    EXPECT_EQ(m.match.shell(2).x, 0);
    EXPECT_EQ(ownStamp(m.pairing).struck, 1) << "the next message names the shot that struck";

    // Each comes after a stall (it is newer than the copy here) so that it is not merely
    // behind where the copy flew.
    for (double x : {120.0, 104.0, 100.0, 80.0, 400.0, 480.0}) {
        ASSERT_TRUE(m.receive(otherView(x), 1, 0, 2));
        m.frame();
        EXPECT_EQ(m.match.shell(2).x, 0) << "shot 1 is back at " << x;
        EXPECT_EQ(m.match.player(1).life, 90) << "counted again at " << x;
    }

    // Shot 2, on the same track and near the point of the last hit: a new shell, fired from
    // the tank at 500 and 96 moves on.
    ASSERT_TRUE(m.receive(otherView(116), 2, 0, 96));
    EXPECT_EQ(m.match.shell(2).x, 116);
    m.frame();
    EXPECT_EQ(m.match.player(1).life, 80);
    EXPECT_EQ(ownStamp(m.pairing).struck, 2);
}

// Its machine took the shell out of flight (it met our tank there); the message saying so
// arrives with the one before, or the one before it is lost, or the next shot's message
// comes first. The shell makes its moves up to then here, with their hit tests.
TEST(NetOwnership, AShellGoneThereMakesItsLastMovesHere) {
    struct Case {
        const char* what;
        double lastX;
        int lost;                // messages lost between the last seen and the next
        std::uint16_t nextShot;  // the next message's shot: 1 gone, 2 fired anew
        std::int32_t life;
    };
    const Case cases[] = {
        {"gone, together", 116, 0, 1, 90},
        {"gone, short of the tank", 130, 0, 1, 100},
        {"gone message lost, next shot", 116, 1, 2, 90},
        {"two moves to make", 120, 1, 1, 90},
        {"next shot at once, gone message lost", 120, 2, 2, 90},
    };
    for (const Case& c : cases) {
        Machine m(1, true);
        ASSERT_TRUE(m.receive(otherView(c.lastX), 1));
        MatchState next = otherView(c.nextShot == 1 ? 0 : 492);  // two moves from the gun
        ASSERT_TRUE(m.receive(next, c.nextShot, 0, c.lost));
        EXPECT_EQ(m.match.player(1).life, c.life) << c.what;
        EXPECT_EQ(m.match.shell(2).x, c.nextShot == 1 ? 0 : 492) << c.what;
        m.frame();
        EXPECT_EQ(m.match.player(1).life, c.life) << c.what;
    }
}

// Messages overtaken by newer ones, or repeated, say nothing new and change nothing.
TEST(NetOwnership, ARepeatedOrOvertakenMessageChangesNothing) {
    Machine m(1, true);
    MatchState first = otherView(300);
    first.player(2).x = 480;
    const StateMessage older = encodeState(first, {5, 0, 1, 0});
    MatchState second = otherView(296);
    second.player(2).x = 470;
    const StateMessage newer = encodeState(second, {6, 0, 1, 0});
    ASSERT_TRUE(applyState(m.match, m.pairing, newer.data(), newer.size(), m.sound, m.rnd));
    const MatchState after = m.match;
    EXPECT_FALSE(applyState(m.match, m.pairing, older.data(), older.size(), m.sound, m.rnd));
    EXPECT_FALSE(applyState(m.match, m.pairing, newer.data(), newer.size(), m.sound, m.rnd));
    EXPECT_EQ(encodeState(m.match), encodeState(after));
}

// Our shell meets the other tank's drawn copy: it is drawn held where it came nearest (it
// flies on unseen) until a message from the other machine has heard its last step within
// reach of the copy. A strike named then ends it where it is drawn, with the hit's sound,
// and the damage is the other machine's; no strike lets it catch up with its flight.
TEST(NetOwnership, OwnShellMeetingTheOtherTankIsHeldThereUntilTheOtherMachineDecides) {
    for (const bool struck : {true, false}) {
        SCOPED_TRACE(struck ? "struck" : "missed");
        Machine m(1, true);
        // Struck, the other tank takes its last strike.
        MatchState there = otherView(0);
        there.player(2).life = struck ? 10 : 100;
        ASSERT_TRUE(m.receive(there, 0));
        m.match.shell(1) = {440, 300, 64};  // flying right at the copy of tank 2 (500, 300)
        int frames = 0;
        while (!m.match.shell(1).apart && frames++ < 20) {
            m.frame();
            ASSERT_TRUE(m.receive(there, 0));
        }
        ASSERT_TRUE(m.match.shell(1).apart) << "never held at the tank";
        const int sounds = m.sound.plays;
        // Held at its nearest to the copy while it flies on through it, unseen; a message
        // that has not heard those steps decides nothing.
        for (int i = 0; i < 12; ++i) {
            m.frame();
            m.echo = static_cast<std::uint16_t>(m.frames - 14);
            ASSERT_TRUE(m.receive(there, 0));
        }
        EXPECT_TRUE(m.match.shell(1).apart);
        EXPECT_GT(m.match.shell(1).x, 530);
        EXPECT_NEAR(drawnX(m.match.shell(1)), 500, 2);
        EXPECT_EQ(drawnY(m.match.shell(1)), 300);
        EXPECT_EQ(m.sound.plays, sounds);
        if (struck) {
            // Its machine destroyed it: the shell ends where it is drawn, and the score is
            // taken here.
            there.player(2).life = 100;
            there.player(1).score = 1;
            there.player(2).x = 300;
            ASSERT_TRUE(m.receive(there, 0, 1));
            EXPECT_FALSE(drawn(m.match.shell(1)));
            EXPECT_EQ(m.match.player(1).score, 1);
            EXPECT_EQ(m.match.player(2).x, 300);
            EXPECT_EQ(m.sound.plays, sounds + 2);  // the hit and the destruction
            continue;
        }
        // Heard past the shell's reach, no strike: it catches up, faster than it flies,
        // and is then drawn where it flies.
        m.echo = static_cast<std::uint16_t>(m.frames + 1);
        ASSERT_TRUE(m.receive(there, 0));
        double last = drawnX(m.match.shell(1));
        for (int i = 0; i < 20 && m.match.shell(1).apart; ++i) {
            m.frame();
            EXPECT_GT(drawnX(m.match.shell(1)), last + 8);
            last = drawnX(m.match.shell(1));
        }
        EXPECT_FALSE(m.match.shell(1).apart);
        EXPECT_GT(m.match.shell(1).x, 0);
        EXPECT_EQ(m.match.player(1).score, 0);
        EXPECT_EQ(m.sound.plays, sounds);
        // Held once: later frames draw it where it flies.
        m.frame();
        EXPECT_EQ(drawnX(m.match.shell(1)), m.match.shell(1).x);
    }
}

// A shell still drawn is still the one in flight: held at the other tank while its flight
// has reached the wall unseen, it keeps the gun from firing until it has caught up there.
TEST(NetOwnership, AHeldShellKeepsTheGunFromFiringUntilItIsDrawnNoMore) {
    Machine m(1, true);
    ASSERT_TRUE(m.receive(otherView(0), 0));
    m.match.player(1).x = 430;  // close by, facing the other tank
    m.match.player(1).heading = 64;
    m.match.shell(1) = {470, 300, 64};
    for (int i = 0; i < 10 && !m.match.shell(1).apart; ++i) {
        m.frame();
        ASSERT_TRUE(m.receive(otherView(0), 0));
    }
    ASSERT_TRUE(m.match.shell(1).apart);
    m.match.shell(1).x = 0;  // its flight reached the wall while it was held
    testing::setHeld(m.keys, keySpace, true);
    for (int i = 0; i < 5; ++i) {
        m.frame();
        ASSERT_TRUE(m.receive(otherView(0), 0));
    }
    EXPECT_EQ(m.match.shell(1).x, 0) << "fired while the last shell is still drawn";
    EXPECT_TRUE(drawn(m.match.shell(1)));
    // No strike: it catches up, out of the arena, and the gun fires again.
    m.echo = static_cast<std::uint16_t>(m.frames + 1);
    ASSERT_TRUE(m.receive(otherView(0), 0));
    for (int i = 0; i < 30 && m.match.shell(1).apart; ++i) m.frame();
    EXPECT_FALSE(m.match.shell(1).apart);
    m.frame();
    EXPECT_GT(m.match.shell(1).x, 0);
    EXPECT_EQ(ownStamp(m.pairing).shot, 2);
}

// The other machine struck its tank with our shell where this machine's copy of that tank
// was not (it had moved, or the message placing it anew came first): the shell ends when the
// report comes, with its sound, instead of flying on to the wall; a later shell does not.
TEST(NetOwnership, OwnShellReportedStrikingLeavesFlightAtTheReport) {
    Machine m(1, true);
    m.match.shell(1) = {300, 200, 64};  // flying right, well away from tank 2
    m.frame();
    ASSERT_GT(m.match.shell(1).x, 0);
    const int before = m.sound.plays;
    ASSERT_TRUE(m.receive(otherView(0), 0, 1));
    EXPECT_EQ(m.match.shell(1).x, 0);
    EXPECT_EQ(m.sound.plays, before + 1);
    // Fired anew: the old report, repeated in every message, leaves the new shell alone.
    m.match.shell(1) = {300, 200, 64};
    m.frame();
    ASSERT_TRUE(m.receive(otherView(0), 0, 1));
    EXPECT_GT(m.match.shell(1).x, 0);
    EXPECT_EQ(m.sound.plays, before + 1);
    EXPECT_EQ(ownStamp(m.pairing).shot, 2);
}

TEST(NetOwnership, ADestructionHereScoresForTheOtherPlayer) {
    Machine m(2, false);
    m.match.player(2).life = 10;
    MatchState there = otherView(0);
    there.shell(1) = {490, 300, 64};  // player 1's shell, about to hit tank 2
    ASSERT_TRUE(m.receive(there, 1));
    m.frame();
    EXPECT_EQ(m.match.player(2).life, 100);
    EXPECT_EQ(m.match.player(2).hasWeaponBonus, 0);
    EXPECT_EQ(m.match.player(2).heading, 0);
    EXPECT_EQ(m.match.player(1).score, 1);
    // The other machine's message, sent before it heard of it, does not take the point back.
    ASSERT_TRUE(m.receive(there, 1));
    EXPECT_EQ(m.match.player(1).score, 1);
    EXPECT_EQ(m.match.player(2).life, 100);
}

// A ram starts only this machine's own tank again.
TEST(NetOwnership, ARamStartsOnlyTheOwnTankAgain) {
    Machine m(1, true);
    m.match.player(2).x = 105;
    m.frame();
    EXPECT_TRUE(m.match.player(1).x != 100 || m.match.player(1).y != 300);
    EXPECT_EQ(m.match.player(2).x, 105);
}

TEST(NetOwnership, TheJoiningMachineTakesEachPlacementOnceAndPlacesNone) {
    Machine m(2, false);
    // Its own first placement is under its tank, but the host's placements are not known yet.
    m.match.weaponBonus.x = 500;
    m.match.weaponBonus.y = 300;
    m.frame();
    EXPECT_EQ(m.match.player(2).hasWeaponBonus, 0);

    MatchState host = otherView(0);
    host.weaponBonus.x = 500;
    host.weaponBonus.y = 300;
    host.repairBonus.x = 505;
    host.repairBonus.y = 305;
    ASSERT_TRUE(m.receive(host));
    for (int i = 0; i < 5; ++i) {
        m.frame();
        ASSERT_TRUE(m.receive(host));  // the host has not seen us there yet
    }
    EXPECT_EQ(m.match.player(2).hasWeaponBonus, 1);
    EXPECT_EQ(m.match.player(2).life, 150);  // one repair for one placement
    EXPECT_EQ(m.match.weaponBonus.x, 500);   // the host places anew, not this machine

    // The host placed the repair bonus anew, again under us: a new placement, taken again.
    host.repairBonus.x = 498;
    host.repairBonus.y = 296;
    ASSERT_TRUE(m.receive(host));
    m.frame();
    EXPECT_EQ(m.match.player(2).life, 200);
}

TEST(NetOwnership, TheHostingMachinePlacesABonusAnewWhereTheOtherTankLiesOnIt) {
    Machine m(1, true);
    m.match.weaponBonus.x = 300;
    m.match.weaponBonus.y = 200;
    m.match.repairBonus.x = 40;
    m.match.repairBonus.y = 450;
    MatchState joiner = otherView(0);
    joiner.player(2).x = 305;
    joiner.player(2).y = 210;
    joiner.player(2).hasWeaponBonus = 1;  // the joining machine gave its tank the effect
    ASSERT_TRUE(m.receive(joiner));
    EXPECT_FALSE(m.match.weaponBonus.x == 300 && m.match.weaponBonus.y == 200);
    EXPECT_EQ(m.match.repairBonus.x, 40);
    EXPECT_EQ(m.match.player(2).hasWeaponBonus, 1);
    EXPECT_EQ(m.match.player(1).hasWeaponBonus, 0);
}

// The join places both tanks anew on each machine; the joining machine's own placement waits
// for the host's first message, so that it lands away from where the host's tank really is.
TEST(NetOwnership, TheJoiningMachinePlacesItsTankAwayFromTheHostsOnItsFirstMessage) {
    for (int seed = 1; seed <= 20; ++seed) {
        Machine m(2, false);
        m.pairing.ownPlaced = false;
        m.rnd = testing::SeededRandom(static_cast<std::uint64_t>(seed));
        MatchState host = otherView(0);
        host.player(1).x = 480 + seed;  // near the joiner's starting place
        host.player(1).y = 290;
        ASSERT_TRUE(m.receive(host));
        const Tank& own = m.match.player(2);
        const double dx = own.x - host.player(1).x, dy = own.y - host.player(1).y;
        EXPECT_GT(dx * dx + dy * dy, 150.0 * 150.0) << "seed " << seed;
        const double x = own.x, y = own.y;
        ASSERT_TRUE(m.receive(host));
        EXPECT_EQ(m.match.player(2).x, x) << "placed once";
        EXPECT_EQ(m.match.player(2).y, y) << "placed once";
    }
}

// ---------------------------------------------------------------------------------------
// Two machines stepped against each other through a link that delays each message by a
// number of frame steps in both directions.

struct Link {
    struct InFlight {
        int due;
        StateMessage msg;
    };
    std::deque<InFlight> toHost, toJoiner;
};

struct Duel {
    explicit Duel(int delayFrames) : host(1, true), joiner(2, false), delay(delayFrames) {
        // Both machines start the paired match from their own first values.
        joiner.match.player(1).x = 300;
        joiner.match.player(2).x = 200;
        host.match.weaponBonus.x = 320;
        host.match.weaponBonus.y = 440;
        host.match.repairBonus.x = 600;
        host.match.repairBonus.y = 120;
    }
    // One frame step of each machine: deliver what is due, step, send.
    void frame() {
        deliver(link.toHost, host);
        deliver(link.toJoiner, joiner);
        host.frame();
        joiner.frame();
        link.toJoiner.push_back({now + delay, encodeState(host.match, ownStamp(host.pairing))});
        link.toHost.push_back({now + delay, encodeState(joiner.match, ownStamp(joiner.pairing))});
        ++now;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void deliver(std::deque<Link::InFlight>& q, Machine& m) {
        while (!q.empty() && q.front().due <= now) {
            ASSERT_TRUE(applyState(m.match, m.pairing, q.front().msg.data(), q.front().msg.size(),
                                   m.sound, m.rnd));
            q.pop_front();
        }
    }
    Machine host;
    Machine joiner;
    Link link;
    int delay;
    int now = 0;
};

struct Track {
    double x, y;
};

Track at(const Machine& m, int n) {
    return {m.match.player(n).x, m.match.player(n).y};
}

class DelayedDuel : public ::testing::TestWithParam<int> {};

// A tank driven on one machine moves at the local pace on both, turns at the local rate,
// and stands still at rest; the screens then agree.
TEST_P(DelayedDuel, EitherTankMovesAtTheLocalPaceOnBothScreens) {
    struct Driver {
        const char* who;
        bool hostDrives;
        int key;
        int player;
    };
    for (const Driver d : {Driver{"host", true, keyW, 1}, Driver{"joiner", false, keyUp, 2}}) {
        Duel duel(GetParam());
        duel.host.match.player(1).heading = 64;    // right
        duel.joiner.match.player(2).heading = 64;  // right
        duel.host.match.player(1).y = duel.joiner.match.player(1).y = 150;
        duel.host.match.player(2).y = duel.joiner.match.player(2).y = 400;
        duel.frames(10);  // the screens settle on each other's tanks
        Machine& driver = d.hostDrives ? duel.host : duel.joiner;
        Machine& viewer = d.hostDrives ? duel.joiner : duel.host;
        const Track start[] = {at(driver, d.player), at(viewer, d.player)};
        testing::setHeld(driver.keys, static_cast<std::size_t>(d.key), true);
        duel.frames(100);
        // By then the other screen shows it where it is by now, not where it was.
        EXPECT_NEAR(at(viewer, d.player).x, at(driver, d.player).x, 2) << d.who << " drives";
        const Track driven[] = {at(driver, d.player), at(viewer, d.player)};
        testing::setHeld(driver.keys, static_cast<std::size_t>(d.key), false);
        // It was drawn ahead by the delay; at the stop it slides back, never stepping back
        // more than 1 px a frame.
        double last = at(viewer, d.player).x;
        for (int k = 0; k < 3 * GetParam() + 12; ++k) {
            duel.frame();
            EXPECT_GE(at(viewer, d.player).x - last, -1) << d.who << " stops, frame " << k;
            last = at(viewer, d.player).x;
        }
        const Track stopped[] = {at(driver, d.player), at(viewer, d.player)};
        duel.frames(30);
        for (int screen = 0; screen < 2; ++screen) {
            const char* which = screen == 0 ? "driver's" : "other";
            // 100 steps of 2 pixels, whatever the delay: within the delay of the start.
            EXPECT_NEAR(driven[screen].x - start[screen].x, 200, 2 * (GetParam() + 1))
                << d.who << " drives, " << which << " screen";
            EXPECT_EQ(stopped[screen].x - start[screen].x, 200)
                << d.who << " drives, " << which << " screen, at rest";
            // At rest nothing moves or flickers.
            EXPECT_EQ(at(screen == 0 ? driver : viewer, d.player).x, stopped[screen].x)
                << d.who << " drives, " << which << " screen";
        }
        EXPECT_EQ(at(duel.host, 1).x, at(duel.joiner, 1).x);
        EXPECT_EQ(at(duel.host, 2).x, at(duel.joiner, 2).x);
    }
}

TEST_P(DelayedDuel, ATurnGainsTheLocalRateOnBothScreens) {
    Duel duel(GetParam());
    duel.frames(5);
    testing::setHeld(duel.joiner.keys, static_cast<std::size_t>(keyUp + 3), true);  // Right arrow
    duel.frames(13);
    testing::setHeld(duel.joiner.keys, static_cast<std::size_t>(keyUp + 3), false);
    duel.frames(GetParam() + 2);
    EXPECT_EQ(duel.joiner.match.player(2).heading, 26);
    EXPECT_EQ(duel.host.match.player(2).heading, 26);
}

// The host shoots the joining machine's standing tank to destruction: ten hits, decided
// there, each counted once; both screens end with the same lives and scores.
TEST_P(DelayedDuel, HitsAndADestructionAgreeOnBothScreens) {
    Duel duel(GetParam());
    for (Machine* m : {&duel.host, &duel.joiner}) {
        m->match.player(1) = {100, 300, 64, 0, 100, 0, 0, true, m == &duel.joiner, "1"};
        m->match.player(2) = {300, 300, 0, 0, 100, 0, 0, true, m == &duel.host, "2"};
    }
    testing::setHeld(duel.host.keys, keySpace, true);
    int frames = 0, hits = 0;
    while (duel.joiner.match.player(1).score == 0 && frames < 2000) {
        const std::int32_t life = duel.joiner.match.player(2).life;
        duel.frame();
        ++frames;
        if (duel.joiner.match.player(2).life != life) {
            ++hits;
            const std::int32_t drop = life - duel.joiner.match.player(2).life;
            EXPECT_TRUE(drop == 10 || (drop == -90 && hits == 10)) << "frame " << frames;
        }
    }
    testing::setHeld(duel.host.keys, keySpace, false);
    ASSERT_LT(frames, 2000) << "the tank was never destroyed";
    const int shots = duel.host.pairing.ownShot;
    // Every shot hit the standing tank there, and each counted once; the host may have fired
    // once more before it heard of the last hit.
    EXPECT_EQ(hits, 10);
    EXPECT_GE(shots, 10);
    EXPECT_LE(shots, 11);
    duel.frames(GetParam() + 160);  // a last shell may still hit the tank where it started
    for (const Machine* m : {&duel.host, &duel.joiner}) {
        EXPECT_EQ(m->match.player(1).score, 1);
        EXPECT_EQ(m->match.player(2).score, 0);
        EXPECT_EQ(m->match.player(1).life, 100);
    }
    EXPECT_EQ(duel.host.match.player(2).life, duel.joiner.match.player(2).life);
    EXPECT_EQ(at(duel.host, 2).x, at(duel.joiner, 2).x);
    EXPECT_EQ(at(duel.host, 2).y, at(duel.joiner, 2).y);
}

// Both tanks drive onto the weapon bonus within one delay: each takes its effect on its own
// screen, the host places it anew once, and both screens agree afterwards.
TEST_P(DelayedDuel, BothTanksTakingOneBonusWithinTheDelayBothKeepItsEffect) {
    Duel duel(GetParam());
    for (Machine* m : {&duel.host, &duel.joiner}) {
        m->match.player(1) = {300, 440, 64, 0, 100, 0, 0, true, m == &duel.joiner, "1"};
        m->match.player(2) = {340, 440, -64, 0, 100, 0, 0, true, m == &duel.host, "2"};
    }
    // The joining machine knows the host's placement: the weapon bonus between the tanks.
    duel.frames(GetParam() + 2);
    ASSERT_EQ(duel.joiner.match.weaponBonus.x, 320);
    testing::setHeld(duel.host.keys, keyW, true);
    testing::setHeld(duel.joiner.keys, keyUp, true);
    duel.frames(2);
    testing::setHeld(duel.host.keys, keyW, false);
    testing::setHeld(duel.joiner.keys, keyUp, false);
    duel.frames(2 * GetParam() + 4);
    for (const Machine* m : {&duel.host, &duel.joiner}) {
        EXPECT_EQ(m->match.player(1).hasWeaponBonus, 1);
        EXPECT_EQ(m->match.player(2).hasWeaponBonus, 1);
    }
    EXPECT_EQ(duel.host.match.weaponBonus.x, duel.joiner.match.weaponBonus.x);
    EXPECT_EQ(duel.host.match.weaponBonus.y, duel.joiner.match.weaponBonus.y);
    EXPECT_FALSE(duel.host.match.weaponBonus.x == 320 && duel.host.match.weaponBonus.y == 440);
}

INSTANTIATE_TEST_SUITE_P(Frames, DelayedDuel, ::testing::Values(0, 1, 3, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "delay" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace varnok
