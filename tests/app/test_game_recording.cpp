// `record FILE` and `replay FILE` through the game itself, headless on SDL's dummy drivers:
// a replay reproduces the recorded match value for value, prints its result line, writes no
// log, and a bad recording ends start-up or the replay with its reason.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/MatchLog.h"
#include "app/Recording.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;

// Drives whole runs of the game inside the test process and compares what they leave behind: match
// state, exit status, captured output and files. The fixture gives a test its own working
// directory, so plain names such as duel.rec and wars.txt are what a recording run and a later
// replay share. Constructing a ProgramRun starts the game; the test then steps it by hand or
// through replayToTheEnd. Replay tests record first, let that run go out of scope, then start a
// second one and check it against the saved match or log.
std::string fileText(const fs::path& p) {
    // Binary mode keeps every byte, so the log's CRLF line ends and the recording's contents reach
    // the comparisons unchanged.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run of the program: its own application, so that each run's quit request is its own.
struct ProgramRun {
    explicit ProgramRun(std::vector<std::string> words, std::uint64_t seed = 7) {
        EXPECT_NO_THROW(app.init());
        game = std::make_unique<Game>(app, std::move(words), seed);
        // googletest allows one stderr capture at a time, so this one is closed before the
        // constructor returns and a test may open its own afterwards.
        testing::internal::CaptureStderr();
        game->start();
        said = testing::internal::GetCapturedStderr();
    }
    // Replays until the game asks to quit, keeping what it printed.
    void replayToTheEnd() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The step limit keeps a replay that never asks to quit from hanging the test; the checks
        // that follow then see an unfinished run.
        for (int i = 0; i < 100000 && !app.quitRequested(); ++i) game->frameStep();
        printed = testing::internal::GetCapturedStdout();
        // Appended, not assigned, so start-up messages stay in front of those printed during the
        // replay.
        said += testing::internal::GetCapturedStderr();
    }
    // Declared before game because members are destroyed in reverse order: the game holds on to
    // this application and has to go first.
    Application app;
    std::unique_ptr<Game> game;
    std::string said;
    std::string printed;
};

class GameRecording : public testing::Test {
  protected:
    void SetUp() override {
        // The driver variables must be in place before a ProgramRun calls init, since SDL picks
        // its drivers when it is initialised.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VARNOK_NO_MESSAGE_BOX", "1", 1);
        unsetenv("VARNOK_LOBBY");
        // mkdtemp overwrites the six X characters in place, so pattern holds the real directory
        // name afterwards; it needs a writable buffer, hence data() on a non-const string.
        std::string pattern = (fs::temp_directory_path() / "varnok-rec-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        home = fs::current_path();
        fs::current_path(scratch);
    }
    void TearDown() override {
        // Step out of the scratch directory before deleting it, so that later tests do not run in
        // a directory that is gone.
        fs::current_path(home);
        fs::remove_all(scratch);
    }

    // Records a computer duel: the computer decides about once a step, twice now and then,
    // as its 20 ms timer falls among 19 ms steps; Esc ends it after `steps` steps.
    MatchState recordDuel(int steps) {
        ProgramRun run({"wnd", "1=ai", "2=ai", "ai", "20", "record", "duel.rec"});
        EXPECT_EQ(run.game->exitStatus(), 0) << run.said;
        for (int i = 0; i < steps; ++i) {
            // Step 7 gets two decisions, step 20 none, and step 0 just one, from the second line,
            // because 0 is a multiple of both 20 and 7.
            if (i % 20 != 0) run.game->computerStep();
            if (i % 7 == 0) run.game->computerStep();
            run.game->frameStep();
        }
        run.game->endMatchRequested();
        // Returned by value: the copy is made before run and its game are destroyed, so callers
        // can compare it with a later replay.
        return run.game->match;
    }

    fs::path scratch;
    fs::path home;
};

// Compares with plain equality and no tolerance, since a replay has to land on the very same
// values. The player number is printed with a failure to tell the two tanks and shells apart.
void expectSameMatch(const MatchState& a, const MatchState& b) {
    for (int n = 1; n <= 2; ++n) {
        const Tank& p = a.player(n);
        const Tank& q = b.player(n);
        EXPECT_EQ(p.x, q.x) << n;
        EXPECT_EQ(p.y, q.y) << n;
        EXPECT_EQ(p.heading, q.heading) << n;
        EXPECT_EQ(p.speed, q.speed) << n;
        EXPECT_EQ(p.life, q.life) << n;
        EXPECT_EQ(p.score, q.score) << n;
        EXPECT_EQ(p.hasWeaponBonus, q.hasWeaponBonus) << n;
        EXPECT_EQ(p.name, q.name) << n;
        EXPECT_EQ(a.shell(n).x, b.shell(n).x) << n;
        EXPECT_EQ(a.shell(n).y, b.shell(n).y) << n;
    }
    EXPECT_EQ(a.weaponBonus.x, b.weaponBonus.x);
    EXPECT_EQ(a.repairBonus.y, b.repairBonus.y);
    EXPECT_EQ(a.spin, b.spin);
}

TEST_F(GameRecording, ReplayReproducesTheMatchAndPrintsItsLine) {
    const MatchState recorded = recordDuel(2000);
    const std::string log = fileText("wars.txt");
    const std::string line = resultLine(recorded);
    ASSERT_EQ(log, "VARNOK WARS LOG\r\n" + line + "\r\n");
    // Two thousand steps of two computers: someone has scored, so the duel was a real one.
    EXPECT_GT(recorded.player(1).score + recorded.player(2).score, 0);

    // Another seed in the environment changes nothing: the recording's seed is used.
    ProgramRun replay({"wnd", "replay", "duel.rec"}, 12345);
    ASSERT_EQ(replay.game->exitStatus(), 0) << replay.said;
    // The replay's command line names no computer player, so this name, set by "1=ai" and "ai 20"
    // when recording, can only come from the file. It is already there before the first step.
    EXPECT_EQ(replay.game->match.player(1).name, "AI-20");
    replay.replayToTheEnd();
    EXPECT_EQ(replay.game->exitStatus(), 0) << replay.said;
    EXPECT_EQ(replay.said, "");
    // The same text as in the log, but ended by a bare newline instead of CRLF.
    EXPECT_EQ(replay.printed, line + "\n");
    expectSameMatch(replay.game->match, recorded);
    EXPECT_EQ(fileText("wars.txt"), log);  // the replay wrote no line
}

TEST_F(GameRecording, CutRecordingPlaysUpToTheCutThenSaysWhere) {
    const MatchState recorded = recordDuel(1000);
    std::string bytes = fileText("duel.rec");
    std::ofstream("half.rec", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    ProgramRun replay({"wnd", "replay", "half.rec"});
    ASSERT_EQ(replay.game->exitStatus(), 0) << replay.said;
    replay.replayToTheEnd();
    // Start-up accepted the shortened file, so the failure shows only once the replay reaches the
    // cut.
    EXPECT_EQ(replay.game->exitStatus(), 1);
    EXPECT_EQ(replay.printed, "");
    EXPECT_EQ(replay.said.rfind("half.rec: cut off after step ", 0), 0u) << replay.said;
    // The message ends in the step number and a newline: from the last space on, " 512\n" gives
    // 512, as stoi skips leading space and stops at the newline.
    const int steps = std::stoi(replay.said.substr(replay.said.rfind(' ')));
    // Half the bytes of a 1000-step recording should hold roughly 500 steps; the wide band allows
    // for bytes not being spread evenly over them.
    EXPECT_GT(steps, 300);
    EXPECT_LT(steps, 700);
    EXPECT_NE(replay.game->match.player(1).x, recorded.player(1).x);
}

TEST_F(GameRecording, BadRecordingsEndStartUpWithTheirReason) {
    recordDuel(100);
    const std::string log = fileText("wars.txt");
    const std::string good = fileText("duel.rec");
    std::string newer = good;
    // The byte at offset 8 holds the format number, which is why the expected message below says
    // format 9. The rest of the file stays valid.
    newer[8] = 9;
    std::ofstream("newer.rec", std::ios::binary) << newer;
    // Opening the temporary stream is enough to create a file of zero length.
    std::ofstream("empty.rec", std::ios::binary);
    fs::create_directory("folder.rec");
    const struct {
        const char* file;
        std::string said;
    } cases[] = {
        {"missing.rec", "missing.rec: No such file or directory\n"},
        {"empty.rec", "empty.rec: not a Varnok recording (the file is empty)\n"},
        {"wars.txt", "wars.txt: not a Varnok recording\n"},
        {"folder.rec", "folder.rec: Is a directory\n"},
        {"newer.rec", "newer.rec: recorded by Varnok " VARNOK_TEST_VERSION
                      " in recording format 9; this Varnok reads format 1 and older\n"},
    };
    for (const auto& c : cases) {
        ProgramRun replay({"wnd", "replay", c.file});
        EXPECT_EQ(replay.game->exitStatus(), 1) << c.file;
        EXPECT_TRUE(replay.app.quitRequested()) << c.file;
        EXPECT_FALSE(replay.app.showWindow) << c.file;
        EXPECT_EQ(replay.said, c.said);
    }
    EXPECT_EQ(fileText("wars.txt"), log);
}

TEST_F(GameRecording, AFileThatCannotHoldTheRecordingEndsStartUp) {
    // An existing log with a known line, so that the check at the end can tell whether a refused
    // recording truncated or changed it.
    std::ofstream("wars.txt", std::ios::binary)
        << "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n";
    const std::string log = fileText("wars.txt");
    const std::string here = fs::current_path().filename().string();
    const struct {
        const char* file;
        std::string said;
    } cases[] = {
        {"no/such/folder.rec", "no/such/folder.rec: No such file or directory\n"},
        {"wars.txt", "wars.txt: the match log cannot hold a recording\n"},
        {"wars.old", "wars.old: the match log cannot hold a recording\n"},
    };
    for (const auto& c : cases) {
        ProgramRun run({"wnd", "2=ai", "record", c.file});
        EXPECT_EQ(run.game->exitStatus(), 1) << c.file;
        EXPECT_TRUE(run.app.quitRequested()) << c.file;
        EXPECT_EQ(run.said, c.said);
    }
    // The log by another name is the log all the same.
    const std::string other = "../" + here + "/./wars.txt";
    // The path leaves the scratch directory and comes back, as in ../varnok-rec-AbC123/./wars.txt,
    // so comparing spellings alone would miss it. The message still repeats the path as it was
    // typed.
    ProgramRun run({"wnd", "2=ai", "record", other});
    EXPECT_EQ(run.said, other + ": the match log cannot hold a recording\n");
    EXPECT_EQ(fileText("wars.txt"), log);
    // wars.old was refused although no such file existed, and the refusal must not have created
    // it.
    EXPECT_FALSE(fs::exists("wars.old"));
}

// A line the log refused is not one it got: the replay prints none.
TEST_F(GameRecording, ALineTheLogRefusedIsNotReplayed) {
    // The link's target does not exist, but its being a link is already enough for the log to
    // refuse it.
    fs::create_symlink("elsewhere", "wars.txt");
    MatchState recorded;
    {
        ProgramRun run({"wnd", "1=ai", "2=ai", "record", "refused.rec"});
        for (int i = 0; i < 200; ++i) {
            run.game->computerStep();
            run.game->frameStep();
        }
        testing::internal::CaptureStderr();
        run.game->endMatchRequested();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "wars.txt: Is a symbolic link\n");
        // Copied out before the block closes, because the recording run is destroyed there, ahead
        // of the replay.
        recorded = run.game->match;
    }
    ProgramRun replay({"wnd", "replay", "refused.rec"});
    replay.replayToTheEnd();
    EXPECT_EQ(replay.game->exitStatus(), 0) << replay.said;
    EXPECT_EQ(replay.printed, "");
    expectSameMatch(replay.game->match, recorded);
}

TEST_F(GameRecording, EscEndsAReplayWithoutALine) {
    recordDuel(300);
    const std::string log = fileText("wars.txt");
    ProgramRun replay({"wnd", "replay", "duel.rec"});
    testing::internal::CaptureStdout();
    // Only 100 of the 300 recorded steps are played, so the request to end arrives in the middle
    // of the recording.
    for (int i = 0; i < 100; ++i) replay.game->frameStep();
    replay.game->endMatchRequested();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(replay.app.quitRequested());
    // Stopping early by request counts as success, unlike a recording that is cut off, which ends
    // with status 1.
    EXPECT_EQ(replay.game->exitStatus(), 0);
    EXPECT_EQ(fileText("wars.txt"), log);
}

}  // namespace
}  // namespace varnok
