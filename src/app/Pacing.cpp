#include "app/Pacing.h"

#include <algorithm>

namespace varnok {

namespace {

Nanos millis(std::uint32_t ms) {
    return static_cast<Nanos>(ms) * nanosPerMilli;
}

bool computerRuns(const IntervalTimer& t) {
    return t.enabled && t.interval != 0;
}

}  // namespace

WakeUp Pacing::wake(Nanos now) {
    WakeUp due;
    IntervalTimer& computer = computerTimer_;
    FrameTimer& frame = frameTimer_;
    if (!computerRuns(computer)) {
        computer.nextDue = 0;  // enabling again starts a full interval from then
    } else if (computer.nextDue == 0) {
        computer.nextDue = now + millis(computer.interval);
    } else {
        const Nanos interval = millis(computer.interval);
        // Keeps its phase; of the decisions that fell due while a handler ran, one is taken
        // and the rest are dropped, as a timer that could not fire meanwhile would.
        if (computer.nextDue <= busyUntil_) {
            ++due.decisions;
            computer.nextDue += interval;
            if (computer.nextDue <= busyUntil_) computer.nextDue = busyUntil_ + interval;
        }
        // So are those of a loop that could not wake for frames on end (stopped, suspended).
        if (computer.nextDue <= now - 2 * millis(frame.interval)) {
            ++due.decisions;
            computer.nextDue += interval;
            if (computer.nextDue <= now) computer.nextDue = now + interval;
        }
        // Those that fell due while the loop waited are taken now, in their order.
        for (; computer.nextDue <= now; computer.nextDue += interval) ++due.decisions;
    }

    if (frame.enabled && !frameWasEnabled_) frame.lastTick = now;  // a full interval after
    frameWasEnabled_ = frame.enabled;
    const Nanos interval = millis(frame.interval);
    if (frame.enabled && now - frame.lastTick >= interval) {
        // A late tick is not made up for: the next one is a full interval after it.
        // Chosen behaviour (docs/behaviour.md): a tick up to frameSlackMs late records the
        // time it was due, so that late wake-ups do not pull the pace below 52.6 a second.
        const Nanos dueAt = frame.lastTick + interval;
        frame.lastTick = now - dueAt <= millis(frameSlackMs) ? dueAt : now;
        due.step = true;
    }
    return due;
}

Nanos Pacing::deadline() const {
    const FrameTimer& frame = frameTimer_;
    const IntervalTimer& computer = computerTimer_;
    // A timer switched on or off since the last wake-up is taken into its schedule at once.
    if (frame.enabled != frameWasEnabled_) return 0;
    if (computerRuns(computer) != (computer.nextDue != 0)) return 0;
    if (frame.enabled) return frame.lastTick + millis(frame.interval);
    if (computerRuns(computer)) return computer.nextDue;
    return never;
}

}  // namespace varnok
