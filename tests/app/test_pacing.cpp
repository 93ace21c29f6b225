// The pacing, headless: which timer is due at a given time and how long to wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Pacing.h"

namespace varnok {
namespace {

struct Clocked {
    FrameTimer frameTimer;
    IntervalTimer computerTimer;
    Pacing pacing{frameTimer, computerTimer};

    Clocked(std::uint32_t computerInterval = 0) { computerTimer.interval = computerInterval; }

    // Runs the loop over virtual time: each wait ends `lateMs` after it was asked to, and a
    // step or decision takes no time. Returns "f@T" and "c@T" in order until `until`.
    std::vector<std::string> run(std::uint64_t from, std::uint64_t until,
                                 std::uint64_t lateMs = 0) {
        std::vector<std::string> log;
        std::uint64_t now = from;
        while (now <= until) {
            const Decision d = pacing.next(now, false);
            if (d.due == Due::frame) log.push_back("f@" + std::to_string(now));
            if (d.due == Due::computer) log.push_back("c@" + std::to_string(now));
            if (d.due == Due::nothing) now += d.waitMs + lateMs;
        }
        return log;
    }
};

TEST(Pacing, FrameStepEveryNineteenMillisecondsFromIdleTime) {
    Clocked c;
    EXPECT_EQ(c.run(1, 80), (std::vector<std::string>{"f@19", "f@38", "f@57", "f@76"}));
}

// A tick up to 2 ms late keeps the schedule, so late wake-ups do not slow the pace; later
// than that the schedule starts again from the late tick, and no tick is made up for.
TEST(Pacing, LateTickKeepsTheScheduleWithinTheSlackOnly) {
    struct Case {
        std::uint64_t at;
        std::uint64_t recorded;
    };
    for (const Case& k : {Case{19, 19}, Case{20, 19}, Case{21, 19}, Case{22, 22}, Case{200, 200}}) {
        Clocked c;
        const Decision d = c.pacing.next(k.at, false);
        EXPECT_EQ(d.due, Due::frame) << k.at;
        EXPECT_EQ(c.frameTimer.lastTick, k.recorded) << k.at;
        const Decision after = c.pacing.next(k.at, false);
        EXPECT_EQ(after.due, Due::nothing) << "a late tick is not made up for, at " << k.at;
        EXPECT_EQ(after.waitMs, k.recorded + frameIntervalMs - k.at) << k.at;
    }
}

TEST(Pacing, WakeUpsAMillisecondLateKeepTheExactPace) {
    Clocked c;
    const std::vector<std::string> log = c.run(0, 19 * 100 + 5, 1);
    EXPECT_EQ(log.size(), 100u);
    EXPECT_EQ(log.back(), "f@1901");
}

TEST(Pacing, WindowEventsFirstThenTheStep) {
    Clocked c;
    EXPECT_EQ(c.pacing.next(25, true).due, Due::lookAgain);
    EXPECT_EQ(c.frameTimer.lastTick, 0u) << "looking again does not tick";
    EXPECT_EQ(c.pacing.next(25, false).due, Due::frame);
    EXPECT_EQ(c.frameTimer.lastTick, 25u);
}

TEST(Pacing, ComputerTimerKeepsItsPhaseBetweenFrameSteps) {
    Clocked c(30);
    EXPECT_EQ(c.run(0, 100), (std::vector<std::string>{"f@19", "c@30", "f@38", "f@57", "c@60",
                                                       "f@76", "c@90", "f@95"}));
}

TEST(Pacing, ComputerIntervalsMissedInAHandlerAreDropped) {
    Clocked c(30);
    EXPECT_EQ(c.pacing.next(0, false).due, Due::nothing);  // scheduled for 30
    EXPECT_EQ(c.pacing.next(31, false).due, Due::computer);
    EXPECT_EQ(c.computerTimer.nextDue, 60u) << "on its phase, not a full interval from 31";
    EXPECT_EQ(c.pacing.next(125, false).due, Due::computer);
    EXPECT_EQ(c.computerTimer.nextDue, 155u) << "60 and 90 are gone, not fired in a burst";
}

TEST(Pacing, ComputerIntervalZeroNeverFires) {
    Clocked c(0);
    for (const std::string& e : c.run(0, 5000)) EXPECT_EQ(e[0], 'f') << e;
}

// A drag switches both timers off; each starts again a full interval after it is enabled.
TEST(Pacing, TimersEnabledAgainWaitAFullInterval) {
    Clocked c(30);
    c.frameTimer.enabled = false;
    c.computerTimer.enabled = false;
    const Decision off = c.pacing.next(0, false);
    EXPECT_EQ(off.due, Due::nothing);
    EXPECT_GE(off.waitMs, 1000u) << "nothing is due while both are off";
    EXPECT_TRUE(c.run(0, 500).empty());
    c.frameTimer.enabled = true;
    c.computerTimer.enabled = true;
    EXPECT_EQ(c.run(1000, 1040), (std::vector<std::string>{"f@1019", "c@1030", "f@1038"}));
}

TEST(Pacing, WaitsUntilTheNearestTimer) {
    Clocked c(7);
    EXPECT_EQ(c.pacing.next(0, false).waitMs, 7u);
    c.computerTimer.interval = 0;
    EXPECT_EQ(c.pacing.next(3, false).waitMs, 16u);
}

}  // namespace
}  // namespace varnok
