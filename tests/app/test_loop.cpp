// The event loop and its two timers, run on SDL's dummy video driver.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Loop.h"
#include "platform/Application.h"

namespace varnok {
namespace {

class Loop : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_NO_THROW(app.init());
        // A safety net: no test may hang if the loop fails to end by itself.
        computerTimer.interval = 5000;
        computerTimer.onTimer = [this] {
            timedOut = true;
            app.requestQuit();
        };
    }
    void run() { runLoop(app, handlers, frameTimer, computerTimer, source); }

    Application app;
    WindowHandlers handlers;
    FrameTimer frameTimer;
    IntervalTimer computerTimer;
    LoopSource source;
    bool timedOut = false;
};

TEST_F(Loop, QuitRequestBeforeRunEndsItWithoutTicking) {
    int ticks = 0;
    frameTimer.onTimer = [&] { ++ticks; };
    app.requestQuit();
    run();
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(timedOut);
}

TEST_F(Loop, QuitRequestInATickEndsTheLoopAfterIt) {
    int ticks = 0, late = 0;
    frameTimer.onTimer = [&] {
        if (app.quitRequested()) ++late;
        if (++ticks == 3) app.requestQuit();
    };
    run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(timedOut);
}

TEST_F(Loop, FrameTicksNeverComeFasterThanTheInterval) {
    std::vector<std::uint64_t> at;
    frameTimer.onTimer = [&] {
        at.push_back(Application::ticks());
        if (at.size() == 12) app.requestQuit();
    };
    run();
    ASSERT_EQ(at.size(), 12u);
    // A tick a little late keeps the schedule, so single intervals may be shorter by the
    // lateness; the run as a whole is never ahead of it.
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], frameTimer.interval - 2) << "interval " << i;
        EXPECT_GE(at[i] - at[0] + 2, i * frameTimer.interval) << "tick " << i;
    }
}

TEST_F(Loop, LateFrameTickIsNotMadeUpFor) {
    std::vector<std::uint64_t> at;
    frameTimer.onTimer = [&] {
        at.push_back(Application::ticks());
        if (at.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (at.size() == 4) app.requestQuit();
    };
    run();
    ASSERT_EQ(at.size(), 4u);
    EXPECT_GE(at[1] - at[0], 100u);
    // After the stall the ticks are a full interval apart again, no burst to catch up.
    EXPECT_GE(at[2] - at[1], frameTimer.interval);
    EXPECT_GE(at[3] - at[2], frameTimer.interval - 2);
}

TEST_F(Loop, DisabledFrameTimerWaitsAFullIntervalAfterEnabling) {
    frameTimer.enabled = false;
    std::uint64_t enabledAt = 0, tickAt = 0;
    IntervalTimer& starter = computerTimer;
    starter.interval = 30;
    int fired = 0;
    starter.onTimer = [&] {
        if (++fired > 100) app.requestQuit();  // the frame timer never came back
        if (enabledAt == 0) {
            enabledAt = Application::ticks();
            frameTimer.enabled = true;
        }
    };
    frameTimer.onTimer = [&] {
        tickAt = Application::ticks();
        app.requestQuit();
    };
    run();
    ASSERT_NE(enabledAt, 0u);
    EXPECT_GE(tickAt, enabledAt + frameTimer.interval);
}

struct IntervalCase {
    std::uint32_t interval;
    bool enabled;
    int atLeast, atMost;
};

class IntervalTimerFires : public Loop, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalTimerFires, BetweenFrameTicks) {
    const IntervalCase& c = GetParam();
    computerTimer.interval = c.interval;
    computerTimer.enabled = c.enabled;
    int fired = 0, ticks = 0;
    computerTimer.onTimer = [&] { ++fired; };
    frameTimer.onTimer = [&] {
        if (++ticks == 8) app.requestQuit();
    };
    run();
    EXPECT_GE(fired, c.atLeast);
    EXPECT_LE(fired, c.atMost);
}

// Eight frame ticks are seven gaps of at least 17 ms: an interval of 5 ms falls due in each.
INSTANTIATE_TEST_SUITE_P(Intervals, IntervalTimerFires,
                         ::testing::Values(IntervalCase{5, true, 7, 1000},
                                           IntervalCase{0, true, 0, 0},
                                           IntervalCase{5, false, 0, 0}));

class Pipe {
  public:
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

// A source that calls itself quiet is still watched while no frame ticks run.
class ReadableSource : public Loop, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadableSource, IsServicedOnTheMainThread) {
    Pipe p;
    frameTimer.enabled = false;  // nothing else would wake the loop
    source.fd = p.fds[0];
    if (GetParam()) source.quiet = [] { return true; };
    std::thread::id servicedOn;
    int got = 0;
    source.service = [&] {
        char buf[16];
        if (read(p.fds[0], buf, sizeof buf) > 0) {
            servicedOn = std::this_thread::get_id();
            ++got;
            if (got == 2) app.requestQuit();
        }
    };
    std::thread writer([&] {
        for (int i = 0; i < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            char b = 'x';
            ASSERT_EQ(write(p.fds[1], &b, 1), 1);
        }
    });
    run();
    writer.join();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(servicedOn, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Sources, ReadableSource, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "quiet" : "watched"; });

// A source that stays readable however often it is serviced, as a socket under a flood
// is: each service does a little bounded work and leaves the rest. The frame step must keep
// its pace while the source is serviced in between.
TEST_F(Loop, AnAlwaysReadableSourceDoesNotHoldBackTheFrameTick) {
    Pipe p;
    char b = 'x';
    ASSERT_EQ(write(p.fds[1], &b, 1), 1);  // never read: readable for the whole run
    source.fd = p.fds[0];
    int services = 0;
    source.service = [&] {
        ++services;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    };
    std::vector<std::uint64_t> at;
    frameTimer.onTimer = [&] {
        at.push_back(Application::ticks());
        if (at.size() == 30) app.requestQuit();
    };
    run();
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(at.size(), 30u);
    // Serviced between the ticks too, not only before each one.
    EXPECT_GT(services, 2 * 30);
    std::uint64_t longest = 0;
    for (std::size_t i = 1; i < at.size(); ++i) longest = std::max(longest, at[i] - at[i - 1]);
    EXPECT_LT(longest, 100u);
}

// While frame ticks run, a quiet source that stays readable is serviced before each tick and
// never wakes the loop in between; once it is no longer quiet it is serviced in between too.
TEST_F(Loop, AQuietSourceIsServicedOnlyBeforeEachFrameTick) {
    Pipe p;
    char b = 'x';
    ASSERT_EQ(write(p.fds[1], &b, 1), 1);  // never read: readable for the whole run
    source.fd = p.fds[0];
    bool quiet = true;
    source.quiet = [&] { return quiet; };
    int services = 0, quietServices = 0, ticks = 0;
    source.service = [&] {
        ++services;
        if (quiet) ++quietServices;
    };
    frameTimer.onTimer = [&] {
        if (++ticks == 10) quiet = false;
        if (ticks == 20) app.requestQuit();
    };
    run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(quietServices, 10);
    EXPECT_GT(services - quietServices, 2 * 10);
}

TEST_F(Loop, SourceIsServicedBeforeEveryFrameTick) {
    std::string log;
    source.service = [&] { log += 's'; };
    frameTimer.onTimer = [&] {
        log += 't';
        if (log.size() >= 6) app.requestQuit();
    };
    run();
    EXPECT_EQ(log, "ststst");
}

TEST_F(Loop, MessagesAlwaysReachStandardError) {
    for (bool quit : {false, true}) {
        if (quit) app.requestQuit();
        ::testing::internal::CaptureStderr();
        app.messageBox("Dedicated server is not supported!");
        app.showError("Display mode cannot be changed (640x480 16bit)");
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err,
                  "Dedicated server is not supported!\n"
                  "Display mode cannot be changed (640x480 16bit)\n")
            << "after a quit request: " << quit;
    }
}

class QuitSignal : public Loop, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignal, IsTheQuitRequestAndTheLoopEndsAfterTheTick) {
    int ticks = 0, after = 0;
    frameTimer.onTimer = [&] {
        if (app.quitRequested()) ++after;
        if (++ticks == 3) {
            ASSERT_EQ(raise(GetParam()), 0);
            EXPECT_TRUE(app.quitRequested());
        }
    };
    run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(timedOut);
}

TEST_P(QuitSignal, WakesAWaitingLoopWithAQuitEvent) {
    // Whatever loop waits (the event loop, the connection dialog) sees SDL_QUIT at once.
    ASSERT_EQ(raise(GetParam()), 0);
    SDL_Event e{};
    bool quit = false;
    while (!quit && SDL_WaitEventTimeout(&e, 5000)) quit = e.type == SDL_QUIT;
    EXPECT_TRUE(quit);
}

TEST_P(QuitSignal, ASecondOneEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int sig = GetParam();
    const int other = sig == SIGTERM ? SIGINT : SIGTERM;
    EXPECT_EXIT(
        {
            raise(sig);
            if (!app.quitRequested()) std::_Exit(3);
            raise(other);
            std::_Exit(4);  // not reached: the second signal ends it
        },
        ::testing::KilledBySignal(other), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(QuitSignals, OneIgnoredAtStartStaysIgnoredAndAllAreRestoredAfterwards) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        Application app;
        ASSERT_NO_THROW(app.init());
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_FALSE(app.quitRequested());
    }
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGHUP, &before, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace varnok
