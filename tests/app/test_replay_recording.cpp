// Recordings made by the real program, replayed headless through the rules: every step's
// digest must agree and the match must end where its log line says. A change here means the
// rules changed; record the fixtures anew then (under a display):
//   VARNOK_SEED=11 varnok wnd 1=ai 2=ai ai 20 record duel_ai20.rec      (Esc after 12 s)
//   VARNOK_SEED=2026 varnok wnd 2=ai record person_vs_ai30.rec         (drive, fire, Esc)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/MatchLog.h"
#include "app/Recording.h"
#include "app/Replay.h"
#include "control/Computer.h"
#include "control/Step.h"
#include "match/Step.h"
#include "match/UniformRandom.h"
#include "net/SessionEvents.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

// The rules need somewhere to send sounds; here they are dropped.
class Silent : public SoundOut {
  public:
    void play(int) override {}
};

// The match a replay drives, set up from the recording's header as the program does.
class Rules : public ReplayTarget {
  public:
    // The generator starts from the recorded seed, so the rules draw the same random numbers as
    // they did in the recorded match. The header's words go through the ordinary command-line
    // reader, and its two names fill players 1 and 2 from indexes 0 and 1.
    explicit Rules(const RecordingHeader& h) : rnd(h.seed) {
        StartOptions o;
        std::string error;
        EXPECT_TRUE(readCommandLine(h.words, o, error)) << error;
        for (int n = 1; n <= 2; ++n) {
            match.player(n).human = o.human[static_cast<std::size_t>(n - 1)];
            match.player(n).net = o.net[static_cast<std::size_t>(n - 1)];
            match.player(n).name = h.names[static_cast<std::size_t>(n - 1)];
        }
        level = computerLevelFor(o.aiInterval);
        interval = o.aiInterval;
    }
    void firstValues() override {
        // The qualifier reaches the free function, which this member of the same name hides.
        varnok::firstValues(match, rnd);
        for (int n = 1; n <= 2; ++n) {
            if (!match.player(n).human) match.player(n).name = computerName(interval);
        }
        ++starts;
    }
    void computerDecision() override {
        computerTick(match, level, sound);
        ++decisions;
    }
    void applyMessage(const std::uint8_t* data, std::size_t size) override {
        applyState(match, pairing, data, size, sound, rnd);
    }
    void joined(bool hosting, const std::vector<SessionPlayer>& players) override {
        // The local player is number 2 when player 1 is the one on the network, otherwise number
        // 1. The pairing starts only once both players are present.
        const int own = match.player(1).net ? 2 : 1;
        playerJoined(match, players, own, rnd);
        if (players.size() >= 2) pairing.start(own, hosting);
    }
    void left() override {
        pairing.stop();
        playerLeft(match, [] {});
    }
    void lost() override { pairing.stop(); }
    std::uint16_t step(const ControlBits& controls) override {
        stepMatch(match, controlsOf(controls), sound, rnd, &pairing);
        if (controls[0] != 0) ++stepsPlayer1Held;
        // The step count goes up before the comparison, so steps number from 1 and a faultAt of 0
        // never matches. The change comes after the rules ran and before the digest is taken, so
        // the mismatch appears at exactly that step.
        if (faultAt == ++steps) match.player(2).x += 1e-9;
        return stateDigest(match);
    }

    MatchState match;
    UniformRandom rnd;
    Pairing pairing;
    Silent sound;
    std::int32_t level = 0;
    std::uint32_t interval = 0;
    int starts = 0;
    int decisions = 0;
    int steps = 0;
    int stepsPlayer1Held = 0;
    int faultAt = 0;  // a step whose state the test spoils, 0: none
};

std::string fixture(const std::string& name) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends.
    std::ifstream in(std::string(VARNOK_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Played {
    ReplayStatus status = ReplayStatus::stepped;
    std::string problem;
    std::vector<std::string> results;
};

// The caller owns the rules through owner, so the final match and the counters can be examined
// after the replay is gone. If the header cannot be read, nothing is created and rules keeps the
// null the caller gave it.
Played play(const std::string& bytes, Rules*& rules, std::unique_ptr<Rules>& owner,
            int faultAt = 0) {
    std::istringstream in(bytes);
    RecordingReader reader(in);
    RecordingHeader header;
    Played out;
    if (!reader.readHeader(header)) {
        out.status = ReplayStatus::stopped;
        out.problem = reader.problem();
        return out;
    }
    owner = std::make_unique<Rules>(header);
    rules = owner.get();
    rules->faultAt = faultAt;
    Replay replay(reader, *rules);
    // The body is empty because advance() does the work; the loop ends with the first status other
    // than stepped, which is kept as the outcome.
    while ((out.status = replay.advance()) == ReplayStatus::stepped) {
    }
    out.problem = replay.problem();
    out.results = replay.results();
    return out;
}

const struct FixtureCase {
    const char* file;
    const char* line;
    int minSteps;
    bool person;
} fixtures[] = {
    {"duel_ai20.rec", "AI-20 v/s AI-20 ||| scores: 2 / 1", 600, false},
    {"person_vs_ai30.rec", "Player 1 v/s AI-30 ||| scores: 0 / 1", 400, true},
};

TEST(ReplayRecording, RecordedMatchesAgreeAtEveryStep) {
    for (const FixtureCase& c : fixtures) {
        std::unique_ptr<Rules> owner;
        Rules* rules = nullptr;
        const Played p = play(fixture(c.file), rules, owner);
        ASSERT_NE(rules, nullptr) << c.file << ": " << p.problem;
        EXPECT_EQ(p.status, ReplayStatus::ended) << c.file << ": " << p.problem;
        EXPECT_EQ(p.results, std::vector<std::string>{c.line}) << c.file;
        // The state the replay ends in is the one the log line was taken from.
        EXPECT_EQ(resultLine(rules->match), c.line) << c.file;
        EXPECT_GT(rules->steps, c.minSteps) << c.file;
        EXPECT_EQ(rules->starts, 1) << c.file;
        // At an interval of 30 ms against steps of 19 ms there are about 0.63 decisions a step, so
        // half is a floor that both recordings clear.
        EXPECT_GT(rules->decisions, rules->steps / 2) << c.file;
        if (c.person) {
            EXPECT_GT(rules->stepsPlayer1Held, 200) << c.file;
        } else {
            // With a computer as player 1 the recorded controls stay empty; its moves come from
            // the decisions instead.
            EXPECT_EQ(rules->stepsPlayer1Held, 0) << c.file;
        }
    }
}

TEST(ReplayRecording, ADifferingStepStopsTheReplayThere) {
    // Steps 64 and 65 lie on either side of the first chunk's end, and 1 is the earliest step
    // possible. The equal step count shows that no further step ran after the mismatch, and so the
    // result line was never reached.
    for (const int at : {1, 64, 65, 333}) {
        std::unique_ptr<Rules> owner;
        Rules* rules = nullptr;
        const Played p = play(fixture("duel_ai20.rec"), rules, owner, at);
        EXPECT_EQ(p.status, ReplayStatus::stopped);
        EXPECT_EQ(p.problem, "the replay differs from the recording at step " + std::to_string(at));
        EXPECT_EQ(rules->steps, at);
        EXPECT_TRUE(p.results.empty());
    }
}

TEST(ReplayRecording, ACutRecordingPlaysItsWholeChunks) {
    const std::string bytes = fixture("person_vs_ai30.rec");
    std::unique_ptr<Rules> owner;
    Rules* rules = nullptr;
    // Dropping 40 bytes breaks the last chunk, and no step of a broken chunk is played. What
    // remains is whole chunks of 64 steps, hence the remainder of 0.
    const Played p = play(bytes.substr(0, bytes.size() - 40), rules, owner);
    EXPECT_EQ(p.status, ReplayStatus::stopped);
    EXPECT_EQ(p.problem, "cut off after step " + std::to_string(rules->steps));
    EXPECT_EQ(rules->steps % 64, 0);
    EXPECT_GT(rules->steps, 300);
}

}  // namespace
}  // namespace varnok
