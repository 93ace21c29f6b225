#include "app/Pacing.h"

#include <algorithm>
#include <limits>

namespace varnok {

Decision Pacing::next(std::uint64_t now, bool windowEventsHandled) {
    IntervalTimer& computer = computerTimer_;
    FrameTimer& frame = frameTimer_;
    if (!computer.enabled || computer.interval == 0) {
        computer.nextDue = 0;  // enabling again starts a full interval from then
    } else if (computer.nextDue == 0) {
        computer.nextDue = now + computer.interval;
    } else if (now >= computer.nextDue) {
        // Keeps its phase; intervals missed while a handler ran are dropped.
        computer.nextDue += computer.interval;
        if (computer.nextDue <= now) computer.nextDue = now + computer.interval;
        return {Due::computer};
    }

    if (frame.enabled && !frameWasEnabled_) frame.lastTick = now;  // a full interval after
    frameWasEnabled_ = frame.enabled;
    if (frame.enabled && now - frame.lastTick >= frame.interval) {
        if (windowEventsHandled) return {Due::lookAgain};
        // A late tick is not made up for: the next one is a full interval after it.
        // Chosen behaviour (docs/behaviour.md): a tick up to frameSlackMs late records the
        // time it was due, so that late wake-ups do not pull the pace below 52.6 a second.
        const std::uint64_t due = frame.lastTick + frame.interval;
        frame.lastTick = now - due <= frameSlackMs ? due : now;
        return {Due::frame};
    }

    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    if (frame.enabled) due = frame.lastTick + frame.interval;
    if (computer.enabled && computer.interval != 0 && computer.nextDue != 0) {
        due = std::min(due, computer.nextDue);
    }
    return {Due::nothing, due > now ? due - now : 0};
}

}  // namespace varnok
