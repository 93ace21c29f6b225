// The pacing, headless: what a wake-up does and when the next one is due.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Pacing.h"

namespace varnok {
namespace {

constexpr Nanos ms(std::int64_t n) {
    return n * nanosPerMilli;
}

struct Clocked {
    FrameTimer frameTimer;
    IntervalTimer computerTimer;
    Pacing pacing{frameTimer, computerTimer};

    explicit Clocked(std::uint32_t computerInterval = 0) {
        computerTimer.interval = computerInterval;
    }

    // One wake-up at `now`, logged as "c@T" for each decision and "f@T" for the step (T in
    // ms); the handlers take `busy`.
    void wakeAt(Nanos now, std::vector<std::string>& log, Nanos busy = 0) {
        const WakeUp due = pacing.wake(now);
        const std::string at = "@" + std::to_string(now / nanosPerMilli);
        for (int i = 0; i < due.decisions; ++i) log.push_back("c" + at);
        if (due.step) log.push_back("f" + at);
        pacing.idle(now + busy);
    }

    // The loop over virtual time: each wait ends `late` after its deadline.
    std::vector<std::string> run(Nanos from, Nanos until, Nanos late = 0) {
        std::vector<std::string> log;
        Nanos now = from;
        while (now <= until) {
            wakeAt(now, log);
            const Nanos next = pacing.deadline();
            if (next == Pacing::never) break;
            now = std::max(now, next + late);
        }
        return log;
    }
};

using Log = std::vector<std::string>;

TEST(Pacing, FrameStepEveryNineteenMilliseconds) {
    Clocked c;
    c.frameTimer.lastTick = ms(1);
    EXPECT_EQ(c.run(ms(1), ms(80)), (Log{"f@20", "f@39", "f@58", "f@77"}));
}

// A tick up to 2 ms late keeps the schedule, so late wake-ups do not slow the pace; later
// than that the schedule starts again from the late tick, and no tick is made up for.
TEST(Pacing, LateTickKeepsTheScheduleWithinTheSlackOnly) {
    struct Case {
        Nanos at;
        Nanos recorded;
    };
    for (const Case& k : {Case{ms(19), ms(19)}, Case{ms(21), ms(19)}, Case{ms(21) + 1, ms(21) + 1},
                          Case{ms(200), ms(200)}}) {
        Clocked c;
        EXPECT_TRUE(c.pacing.wake(k.at).step) << k.at;
        EXPECT_EQ(c.frameTimer.lastTick, k.recorded) << k.at;
        EXPECT_FALSE(c.pacing.wake(k.at).step) << "a late tick is not made up for, " << k.at;
        EXPECT_EQ(c.pacing.deadline(), k.recorded + ms(frameIntervalMs)) << k.at;
    }
}

TEST(Pacing, LateWakeUpsKeepTheExactPace) {
    Clocked c;
    c.frameTimer.lastTick = ms(0);
    const Log log = c.run(ms(1), ms(19 * 100 + 1), ms(1));
    EXPECT_EQ(log.size(), 100u);
    EXPECT_EQ(log.back(), "f@1901") << "steps due at 19 ms apart, each seen 1 ms late";
}

TEST(Pacing, NothingDueBeforeItsTime) {
    Clocked c(30);
    c.frameTimer.lastTick = ms(0);
    Log log;
    c.wakeAt(ms(1), log);   // schedules the computer for 31
    c.wakeAt(ms(18), log);  // an event between the steps
    c.wakeAt(ms(19) - 1, log);
    EXPECT_TRUE(log.empty());
}

// The computer's decisions wait for the frame's wake-up and come before its step, in the
// number they fell due.
TEST(Pacing, ComputerDecisionsDueByAStepComeBeforeIt) {
    struct Case {
        std::uint32_t interval;
        Log log;
    };
    const Case cases[] = {
        {30, {"f@19", "c@38", "f@38", "f@57", "c@76", "f@76", "c@95", "f@95"}},
        {19, {"c@19", "f@19", "c@38", "f@38", "c@57", "f@57", "c@76", "f@76", "c@95", "f@95"}},
        {5, {"c@19", "c@19", "c@19", "f@19", "c@38", "c@38", "c@38", "c@38",
             "f@38", "c@57", "c@57", "c@57", "c@57", "f@57", "c@76", "c@76",
             "c@76", "c@76", "f@76", "c@95", "c@95", "c@95", "c@95", "f@95"}},
    };
    for (const Case& k : cases) {
        Clocked c(k.interval);
        EXPECT_EQ(c.run(0, ms(100)), k.log) << k.interval;
    }
}

TEST(Pacing, ComputerDecisionsMissedWhileAHandlerRanAreDropped) {
    Clocked c(30);
    Log log;
    c.wakeAt(0, log);  // the computer scheduled for 30
    // The step's handler runs for 100 ms: 30, 60 and 90 fall due meanwhile.
    c.wakeAt(ms(19), log, ms(100));
    c.wakeAt(ms(119), log);
    EXPECT_EQ(log, (Log{"f@19", "c@119", "f@119"}));
    EXPECT_EQ(c.computerTimer.nextDue, ms(149));
    // A loop that could not wake at all for a second (stopped) takes one, not thirty.
    log.clear();
    c.wakeAt(ms(1150), log);
    EXPECT_EQ(log, (Log{"c@1150", "f@1150"}));
    EXPECT_EQ(c.computerTimer.nextDue, ms(1180));
}

TEST(Pacing, ComputerIntervalZeroNeverDecides) {
    Clocked c(0);
    for (const std::string& e : c.run(0, ms(5000))) EXPECT_EQ(e[0], 'f') << e;
}

// A drag switches both timers off; each starts again a full interval after it is enabled,
// and with the frame timer off the computer's timer wakes the loop on its own.
TEST(Pacing, TimersEnabledAgainWaitAFullInterval) {
    Clocked c(30);
    c.frameTimer.enabled = false;
    c.computerTimer.enabled = false;
    EXPECT_EQ(c.pacing.deadline(), 0) << "switched off: taken at once";
    EXPECT_TRUE(c.run(0, ms(500)).empty());
    EXPECT_EQ(c.pacing.deadline(), Pacing::never);

    c.computerTimer.enabled = true;
    EXPECT_EQ(c.pacing.deadline(), 0);
    EXPECT_EQ(c.run(ms(1000), ms(1070)), (Log{"c@1030", "c@1060"}));

    // The frame timer on again at 1075; the decision due at 1090 waits for its step.
    c.frameTimer.enabled = true;
    EXPECT_EQ(c.pacing.deadline(), 0);
    EXPECT_EQ(c.run(ms(1075), ms(1115)), (Log{"c@1094", "f@1094", "f@1113"}));
}

}  // namespace
}  // namespace varnok
