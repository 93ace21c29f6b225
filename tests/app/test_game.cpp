// The window's start-up, its typed keys and pointer handlers, and the wiring of its events,
// headless on SDL's dummy video and audio drivers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"

namespace varnok {
namespace {

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VARNOK_NO_MESSAGE_BOX", "1", 1);
        unsetenv("VARNOK_LOBBY");
        ASSERT_NO_THROW(app.init());
    }
    void TearDown() override {
        // A test may have broken a driver on purpose; the next one starts from dummy again.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!home.empty()) {
            std::filesystem::current_path(home);
            std::filesystem::remove_all(scratch);
        }
    }
    // Starts a window with these command-line words; it must start.
    Game& start(std::vector<std::string> words) {
        game = std::make_unique<Game>(app, std::move(words), 1);
        game->start();
        EXPECT_EQ(game->exitStatus(), 0);
        EXPECT_FALSE(app.quitRequested());
        return *game;
    }
    // Runs start-up with these words whatever comes of it, keeping what it wrote to
    // standard error (every message box and error box also goes there) in `said`.
    Game& startCapturing(std::vector<std::string> words) {
        game = std::make_unique<Game>(app, std::move(words), 1);
        ::testing::internal::CaptureStderr();
        game->start();
        said = ::testing::internal::GetCapturedStderr();
        return *game;
    }
    // Moves the test into a fresh directory of its own, where the match log is written;
    // TearDown goes back and removes it.
    void enterScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnok-game-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        home = std::filesystem::current_path();
        std::filesystem::current_path(scratch);
    }
    std::string logText() const {
        std::ifstream in(scratch / "wars.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void post(std::uint8_t windowEvent, std::uint32_t windowId) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        e.window.windowID = windowId;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void postQuit() {
        SDL_Event e{};
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    Application app;
    std::unique_ptr<Game> game;
    std::string said;
    std::filesystem::path scratch;
    std::filesystem::path home;
};

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of a case, as a failing test names it.
void printWords(const std::vector<std::string>& words, std::ostream* os) {
    *os << '{';
    for (std::size_t i = 0; i < words.size(); ++i) *os << (i ? " " : "") << words[i];
    *os << '}';
}

// The first values of a match: what start-up gives once it has run to its end.
void expectFirstValues(const MatchState& match) {
    EXPECT_EQ(match.player(1).heading, 96);
    EXPECT_EQ(match.player(2).heading, -32);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(match.player(n).life, 100) << "player " << n;
        EXPECT_EQ(match.player(n).score, 0) << "player " << n;
        EXPECT_EQ(match.shell(n).x, 0) << "player " << n;
    }
    EXPECT_EQ(match.player(1).x, 30);
    EXPECT_EQ(match.player(1).y, 130);
    EXPECT_EQ(match.player(2).x, 610);
    EXPECT_EQ(match.player(2).y, 450);
    EXPECT_EQ(match.spin, 0);
}

struct LevelCase {
    std::vector<std::string> words;
    std::int32_t level;
    const char* name1;
    const char* name2;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    printWords(c.words, os);
}

class StartUpLevel : public GameTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StartUpLevel, ComesFromTheComputersInterval) {
    const LevelCase& c = GetParam();
    Game& f = start(c.words);
    EXPECT_EQ(f.computerLevel(), c.level);
    EXPECT_EQ(f.match.player(1).name, c.name1);
    EXPECT_EQ(f.match.player(2).name, c.name2);
}

INSTANTIATE_TEST_SUITE_P(
    Words, StartUpLevel,
    ::testing::Values(LevelCase{{"wnd"}, 7, "Player 1", "Player 2"},
                      LevelCase{{"wnd", "ai", "35"}, 6, "Player 1", "Player 2"},
                      LevelCase{{"wnd", "1=ai", "ai", "50"}, 5, "AI-50", "Player 2"},
                      LevelCase{{"wnd", "2=ai", "ai", "104"}, 0, "Player 1", "AI-104"}));

// The loop hands focus changes to the window, which silences its sounds while it is not the
// active one.
TEST_F(GameTest, LosingTheFocusMutesTheSounds) {
    Game& f = start({"wnd"});
    ASSERT_FALSE(f.sounds.muted());
    post(SDL_WINDOWEVENT_FOCUS_LOST, f.display.windowId());
    postQuit();
    f.run();
    EXPECT_TRUE(f.sounds.muted());
}

TEST_F(GameTest, GainingTheFocusAgainUnmutesThem) {
    Game& f = start({"wnd"});
    post(SDL_WINDOWEVENT_FOCUS_LOST, f.display.windowId());
    post(SDL_WINDOWEVENT_FOCUS_GAINED, f.display.windowId());
    postQuit();
    f.run();
    EXPECT_FALSE(f.sounds.muted());
}

// --- Start-up ---------------------------------------------------------------------------

struct RefusalCase {
    std::vector<std::string> words;
    std::vector<std::string> messages;  // in the order shown
    const char* name1;
    const char* name2;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    printWords(c.words, os);
}

class StartUpRefusal : public GameTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal asks to quit and start-up goes on to its end: the display is prepared, the match
// gets its first values and the computer its name. The cancelled session says nothing more,
// and the loop then ends at once without showing the window.
TEST_P(StartUpRefusal, ShowsItsTextAndStillRunsTheRestOfStartUp) {
    const RefusalCase& c = GetParam();
    Game& f = startCapturing(c.words);
    EXPECT_EQ(f.exitStatus(), 1);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(linesOf(said), c.messages);
    EXPECT_TRUE(f.display.initialized());
    expectFirstValues(f.match);
    EXPECT_EQ(f.match.player(1).name, c.name1);
    EXPECT_EQ(f.match.player(2).name, c.name2);

    f.run();
    SDL_Window* window = SDL_GetWindowFromID(f.display.windowId());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
}

const char* const dedicated = "Dedicated server is not supported!";
const char* const netWithComputer = "Net play with CPU is not supported!";

INSTANTIATE_TEST_SUITE_P(
    Words, StartUpRefusal,
    ::testing::Values(
        RefusalCase{{"wnd", "1=net", "2=net"}, {dedicated}, "Player 1", "Player 2"},
        RefusalCase{{"1=net", "2=ai"}, {netWithComputer}, "Player 1", "AI-30"},
        RefusalCase{{"wnd", "2=net", "1=ai", "ai", "40"}, {netWithComputer}, "AI-40", "Player 2"},
        RefusalCase{
            {"1=net", "2=net", "1=ai"}, {dedicated, netWithComputer}, "AI-30", "Player 2"}));

struct BadWordCase {
    std::vector<std::string> words;
    const char* message;
};

void PrintTo(const BadWordCase& c, std::ostream* os) {
    printWords(c.words, os);
}

class StartUpBadWord : public GameTest, public ::testing::WithParamInterface<BadWordCase> {};

// A word that should be a number ends start-up where it is read: its message, exit status
// 1, no display, no first values, no refusal after it, and nothing shown.
TEST_P(StartUpBadWord, EndsStartUpWithItsMessage) {
    const BadWordCase& c = GetParam();
    Game& f = startCapturing(c.words);
    EXPECT_EQ(f.exitStatus(), 1);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(linesOf(said), std::vector<std::string>{c.message});
    EXPECT_FALSE(app.showWindow);
    EXPECT_FALSE(f.display.initialized());
    EXPECT_EQ(f.match.player(1).life, 0);
    EXPECT_EQ(f.match.player(2).life, 0);

    f.run();
    EXPECT_FALSE(f.display.initialized());
}

INSTANTIATE_TEST_SUITE_P(
    Words, StartUpBadWord,
    ::testing::Values(
        BadWordCase{{"ai", "x"}, "'x' is not a valid integer value"},
        BadWordCase{{"wnd", "name", "one", "Bob"}, "'one' is not a valid integer value"},
        BadWordCase{{"ai", "4294967296"}, "'4294967296' is not a valid interval"},
        BadWordCase{{"1=net", "2=net", "ai", "25ms"}, "'25ms' is not a valid integer value"}));

struct DeviceCase {
    const char* driverVariable;  // the SDL driver that is made to fail
    std::uint32_t subsystem;     // the SDL part that it drives
    bool displayPrepared;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.driverVariable;
}

class StartUpDeviceFailure : public GameTest, public ::testing::WithParamInterface<DeviceCase> {};

// A device that cannot start shows SDL's message and asks to quit; start-up goes on.
TEST_P(StartUpDeviceFailure, ShowsTheErrorAndStillRunsTheRestOfStartUp) {
    const DeviceCase& c = GetParam();
    setenv(c.driverVariable, "varnok-no-such-driver", 1);
    // The application object has started video already; the device starts it anew.
    SDL_QuitSubSystem(c.subsystem);
    Game& f = startCapturing({"wnd", "2=ai"});
    EXPECT_EQ(f.exitStatus(), 1);
    EXPECT_TRUE(app.quitRequested());
    const std::vector<std::string> lines = linesOf(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_NE(lines[0].find("varnok-no-such-driver"), std::string::npos) << lines[0];
    EXPECT_FALSE(app.showWindow);
    EXPECT_EQ(f.display.initialized(), c.displayPrepared);
    expectFirstValues(f.match);
    EXPECT_EQ(f.match.player(2).name, "AI-30");
}

INSTANTIATE_TEST_SUITE_P(Devices, StartUpDeviceFailure,
                         ::testing::Values(DeviceCase{"SDL_AUDIODRIVER", SDL_INIT_AUDIO, true},
                                           DeviceCase{"SDL_VIDEODRIVER", SDL_INIT_VIDEO, false}));

// --- Typed characters -------------------------------------------------------------------

class TypedCharacter : public GameTest, public ::testing::WithParamInterface<char> {};

// Typed through the loop, as a key and as text: only Esc ends the match.
TEST_P(TypedCharacter, OtherThanEscDoesNothing) {
    enterScratchDirectory();
    Game& f = start({"wnd", "2=ai"});
    f.match.player(2).score = 4;
    const MatchState before = f.match;
    const char typed[2] = {GetParam(), 0};
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = f.display.windowId();
    key.key.keysym.sym = static_cast<SDL_Keycode>(static_cast<unsigned char>(typed[0]));
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = f.display.windowId();
    SDL_strlcpy(text.text.text, typed, sizeof text.text.text);
    ASSERT_EQ(SDL_PushEvent(&text), 1) << SDL_GetError();
    postQuit();
    f.run();
    EXPECT_TRUE(f.frameTimer.enabled);
    EXPECT_TRUE(f.computerTimer.enabled);
    EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "a log was written";
    EXPECT_EQ(f.match.player(2).score, 4);
    EXPECT_EQ(f.match.player(1).x, before.player(1).x);
    EXPECT_EQ(f.match.player(2).x, before.player(2).x);
}

INSTANTIATE_TEST_SUITE_P(Characters, TypedCharacter,
                         ::testing::Values('a', 'Q', ' ', '\r', '\t', '\x1a', '\x1c', '\x7f'));

struct EscCase {
    std::int32_t score1, score2;
    const char* line;
};

void PrintTo(const EscCase& c, std::ostream* os) {
    *os << c.score1 << " / " << c.score2;
}

class TypedEsc : public GameTest, public ::testing::WithParamInterface<EscCase> {};

// Esc logs the match in the working directory, switches the frame step off and asks to
// quit; the computer's timer is left alone. A match nobody scored in is logged too.
TEST_P(TypedEsc, LogsTheMatchAndQuits) {
    const EscCase& c = GetParam();
    enterScratchDirectory();
    Game& f = start({"wnd", "2=ai"});
    f.match.player(1).score = c.score1;
    f.match.player(2).score = c.score2;
    f.endMatchRequested();
    EXPECT_TRUE(app.quitRequested());
    EXPECT_FALSE(f.frameTimer.enabled);
    EXPECT_TRUE(f.computerTimer.enabled);
    EXPECT_EQ(logText(), std::string("VARNOK WARS LOG\r\n") + c.line + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Scores, TypedEsc,
                         ::testing::Values(EscCase{3, 5, "Player 1 v/s AI-30 ||| scores: 3 / 5"},
                                           EscCase{0, 0, "Player 1 v/s AI-30 ||| scores: 0 / 0"}));

// When the log cannot be written the error is shown and Esc asks for no quit: the program
// goes on with the frame step off, and a further Esc tries again.
TEST_F(GameTest, EscWhoseLogCannotBeWrittenShowsTheErrorAndDoesNotQuit) {
    enterScratchDirectory();
    Game& f = start({"wnd"});
    f.match.player(1).score = 1;
    // Nothing can be made in a working directory that no longer exists, not even by root.
    std::filesystem::remove(scratch);
    ::testing::internal::CaptureStderr();
    f.endMatchRequested();
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesOf(said).size(), 1u) << said;
    EXPECT_FALSE(app.quitRequested());
    EXPECT_FALSE(f.frameTimer.enabled);
    EXPECT_EQ(f.exitStatus(), 1) << "ended now, the lost line would count as a success";
}

class FailedLog : public GameTest, public ::testing::WithParamInterface<EscCase> {
  protected:
    // The log a link to another file, which the program never follows.
    void SetUp() override {
        GameTest::SetUp();
        enterScratchDirectory();
        std::ofstream(scratch / "notes", std::ios::binary) << "earlier\r\n";
        std::filesystem::create_symlink(scratch / "notes", scratch / "wars.txt");
    }
    std::string notes() const {
        std::ifstream in(scratch / "notes", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Whatever the score, a failed write shows its error (in the box and on standard error),
// leaves the link and its target as they were and ends the program, when it ends, with a
// failure. A match nobody scored in ends at once; one with a score stays, frozen, for
// another Esc, which logs it once the link is gone, and the program then ends with success.
TEST_P(FailedLog, ShowsTheErrorKeepsTheLinkAndEndsAsAFailure) {
    const EscCase& c = GetParam();
    Game& f = start({"wnd", "2=ai"});
    f.match.player(1).score = c.score1;
    f.match.player(2).score = c.score2;
    ::testing::internal::CaptureStderr();
    f.endMatchRequested();
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesOf(said), std::vector<std::string>{"wars.txt: Is a symbolic link"});
    EXPECT_EQ(std::filesystem::read_symlink(scratch / "wars.txt"), scratch / "notes");
    EXPECT_EQ(notes(), "earlier\r\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "wars.old"));
    EXPECT_FALSE(f.frameTimer.enabled);
    EXPECT_EQ(f.exitStatus(), 1);
    const bool scored = c.score1 > 0 || c.score2 > 0;
    EXPECT_EQ(app.quitRequested(), !scored);
    if (!scored) return;

    std::filesystem::remove(scratch / "wars.txt");
    f.endMatchRequested();
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(f.exitStatus(), 0);
    EXPECT_EQ(logText(), std::string("VARNOK WARS LOG\r\n") + c.line + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Scores, FailedLog,
                         ::testing::Values(EscCase{0, 0, "Player 1 v/s AI-30 ||| scores: 0 / 0"},
                                           EscCase{2, 0, "Player 1 v/s AI-30 ||| scores: 2 / 0"},
                                           EscCase{0, 1, "Player 1 v/s AI-30 ||| scores: 0 / 1"}));

// The loop hands Esc and typed text to the window.
TEST_F(GameTest, EscFromTheKeyboardLogsAndEndsTheLoop) {
    enterScratchDirectory();
    Game& f = start({"wnd"});
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = f.display.windowId();
    SDL_strlcpy(text.text.text, "q", sizeof text.text.text);
    ASSERT_EQ(SDL_PushEvent(&text), 1) << SDL_GetError();
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.windowID = f.display.windowId();
    esc.key.keysym.sym = SDLK_ESCAPE;
    esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&esc), 1) << SDL_GetError();
    postQuit();  // ends the loop all the same, should Esc not reach the window
    f.run();
    EXPECT_EQ(logText(), "VARNOK WARS LOG\r\nPlayer 1 v/s Player 2 ||| scores: 0 / 0\r\n");
}

// --- Pointer ----------------------------------------------------------------------------

TEST_F(GameTest, PressInFullScreenDoesNothing) {
    Game& f = start({});
    f.pointerDown(SDL_BUTTON_LEFT, 20, 30);
    EXPECT_TRUE(f.frameTimer.enabled);
    EXPECT_TRUE(f.computerTimer.enabled);
}

TEST_F(GameTest, PressInAWindowStopsBothTimersAndReleaseRestartsThem) {
    Game& f = start({"wnd"});
    f.pointerDown(SDL_BUTTON_LEFT, 20, 30);
    EXPECT_FALSE(f.frameTimer.enabled);
    EXPECT_FALSE(f.computerTimer.enabled);
    f.pointerUp(SDL_BUTTON_LEFT, 20, 30);
    EXPECT_TRUE(f.frameTimer.enabled);
    EXPECT_TRUE(f.computerTimer.enabled);
}

class PointerRelease : public GameTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

// A release needs no drag and no window: it restarts both timers, also the frame step that
// logging the match switched off.
TEST_P(PointerRelease, RestartsBothTimersWithoutADrag) {
    Game& f = start(GetParam());
    f.frameTimer.enabled = false;
    f.computerTimer.enabled = false;
    f.pointerUp(SDL_BUTTON_RIGHT, 5, 5);
    EXPECT_TRUE(f.frameTimer.enabled);
    EXPECT_TRUE(f.computerTimer.enabled);
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerRelease,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"wnd"}));

class Drag : public GameTest {
  protected:
    // A window away from every edge. Presses and motions come with the pointer's place on
    // the screen.
    void SetUp() override {
        GameTest::SetUp();
        start({"wnd"});
        game->display.moveTo(300, 200);
        ASSERT_EQ(game->display.left(), 300);
        ASSERT_EQ(game->display.top(), 200);
    }
    void expectWindowAt(int left, int top) {
        EXPECT_EQ(game->display.left(), left);
        EXPECT_EQ(game->display.top(), top);
    }
};

TEST_F(Drag, KeepsThePressedPointUnderThePointer) {
    game->pointerDown(SDL_BUTTON_LEFT, 320, 230);  // (20, 30) of the picture
    game->pointerMove(200, 150);
    expectWindowAt(180, 120);
    game->pointerMove(205, 150);
    expectWindowAt(185, 120);
}

// The next drag's press is taken against where the first one left the window, so that a
// move by one pixel moves it by one pixel.
TEST_F(Drag, NextDragStartsFromWhereTheLastOneLeftTheWindow) {
    game->pointerDown(SDL_BUTTON_LEFT, 320, 230);
    game->pointerMove(340, 260);
    game->pointerUp(SDL_BUTTON_LEFT, 20, 30);
    expectWindowAt(320, 230);
    game->pointerDown(SDL_BUTTON_LEFT, 340, 260);
    game->pointerMove(341, 260);
    expectWindowAt(321, 230);
}

TEST_F(Drag, MoveWithoutAPressDoesNothing) {
    game->pointerMove(20, 30);
    expectWindowAt(300, 200);
}

TEST_F(Drag, SecondButtonRecordsThePressPointAnewWithoutMovingTheWindow) {
    game->pointerDown(SDL_BUTTON_LEFT, 320, 230);
    game->pointerDown(SDL_BUTTON_RIGHT, 420, 300);  // (120, 100) of the picture
    expectWindowAt(300, 200);
    EXPECT_FALSE(game->frameTimer.enabled);
    EXPECT_FALSE(game->computerTimer.enabled);
    game->pointerMove(200, 150);
    expectWindowAt(80, 50);
}

class DragRelease : public Drag, public ::testing::WithParamInterface<int> {};

TEST_P(DragRelease, EitherButtonEndsTheDrag) {
    game->pointerDown(SDL_BUTTON_LEFT, 320, 230);
    game->pointerDown(SDL_BUTTON_RIGHT, 420, 300);
    game->pointerUp(GetParam(), 120, 100);
    EXPECT_TRUE(game->frameTimer.enabled);
    EXPECT_TRUE(game->computerTimer.enabled);
    game->pointerMove(200, 150);
    expectWindowAt(300, 200);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DragRelease,
                         ::testing::Values(SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT));

// The loop hands a press and a motion to the window with their places on the screen: the
// event's place in the window plus the window's (where no X server tells them itself).
TEST_F(Drag, PressAndMotionFromTheLoopDragTheWindow) {
    const std::uint32_t id = game->display.windowId();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 20;
    e.button.y = 30;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = id;
    m.motion.x = -100;  // the pointer at (200, 150) of the screen
    m.motion.y = -50;
    ASSERT_EQ(SDL_PushEvent(&m), 1) << SDL_GetError();
    postQuit();
    game->run();
    EXPECT_FALSE(game->frameTimer.enabled);
    EXPECT_FALSE(game->computerTimer.enabled);
    expectWindowAt(180, 120);
}

}  // namespace
}  // namespace varnok
