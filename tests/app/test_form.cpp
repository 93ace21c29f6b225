// The window's start-up and the wiring of its events, headless on SDL's dummy video and
// audio drivers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form.h"

namespace varnok {
namespace {

// Fixture that starts the application in SetUp but builds the window only in start(), so that each
// test picks its own words. form is declared after app and is therefore destroyed first, while the
// application it was built with still exists.
class Form : public ::testing::Test {
  protected:
    // The drivers must be set before app.init, because SDL reads these variables when it starts
    // its parts.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VARNOK_NO_MESSAGE_BOX", "1", 1);
        unsetenv("VARNOK_LOBBY");
        std::string error;
        ASSERT_TRUE(app.init(error)) << error;
    }
    // Starts a window with these command-line words; it must start.
    TForm1& start(std::vector<std::string> words) {
        form = std::make_unique<TForm1>(app, std::move(words), 1);
        form->FormCreate();
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(form->exitStatus(), 0);
        EXPECT_FALSE(app.terminated());
        return *form;
    }
    // Only queues the event; it is handled once run() is called.
    static void post(std::uint8_t windowEvent, std::uint32_t windowId) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        e.window.windowID = windowId;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Posted last, so that run() handles the earlier events and then returns.
    static void postQuit() {
        SDL_Event e{};
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    Application app;
    std::unique_ptr<TForm1> form;
};

struct LevelCase {
    std::vector<std::string> words;
    std::int32_t level;
    const char* name1;
    const char* name2;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// base beside Form's.
class StartUpLevel : public Form, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StartUpLevel, ComesFromTheComputersInterval) {
    const LevelCase& c = GetParam();
    TForm1& f = start(c.words);
    EXPECT_EQ(f.computerLevel(), c.level);
    EXPECT_EQ(f.st.player(1).name, c.name1);
    EXPECT_EQ(f.st.player(2).name, c.name2);
}

// A longer interval gives a lower level: 35 gives 6, 50 gives 5 and 104 gives 0. The interval
// counts even when neither player is AI, as in the second row.
INSTANTIATE_TEST_SUITE_P(
    Words, StartUpLevel,
    ::testing::Values(LevelCase{{"wnd"}, 7, "Player 1", "Player 2"},
                      LevelCase{{"wnd", "ai", "35"}, 6, "Player 1", "Player 2"},
                      LevelCase{{"wnd", "1=ai", "ai", "50"}, 5, "AI-50", "Player 2"},
                      LevelCase{{"wnd", "2=ai", "ai", "104"}, 0, "Player 1", "AI-104"}));

// The loop hands focus changes to the window, which silences its sounds while it is not the
// active one.
TEST_F(Form, LosingTheFocusMutesTheSounds) {
    TForm1& f = start({"wnd"});
    // Unmuted at first, so the muting seen below comes from the run.
    ASSERT_FALSE(f.wl.muted());
    post(SDL_WINDOWEVENT_FOCUS_LOST, f.dd.windowId());
    postQuit();
    f.run();
    EXPECT_TRUE(f.wl.muted());
}

// Relies on the queue's order: handled the other way round, the two events would leave the sounds
// muted.
TEST_F(Form, GainingTheFocusAgainUnmutesThem) {
    TForm1& f = start({"wnd"});
    post(SDL_WINDOWEVENT_FOCUS_LOST, f.dd.windowId());
    post(SDL_WINDOWEVENT_FOCUS_GAINED, f.dd.windowId());
    postQuit();
    f.run();
    EXPECT_FALSE(f.wl.muted());
}

}  // namespace
}  // namespace varnok
