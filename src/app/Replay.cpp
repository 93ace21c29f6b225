/*
 * Drives a ReplayTarget from a RecordingReader, one step per advance(). Events that precede a step
 * are handed over first, in recorded order, so the target is in the recorded situation when the
 * step runs. The first differing digest or reader fault ends the replay for good.
 */
#include "app/Replay.h"

namespace varnok {

ReplayStatus Replay::advance() {
    // Once over, further calls repeat the final answer and leave the reader and target alone.
    if (over_) return problem_.empty() ? ReplayStatus::ended : ReplayStatus::stopped;
    RecordedEvent e;
    while (reader_.next(e)) {
        switch (e.kind) {
            case RecordedKind::start:
                target_.firstValues();
                break;
            case RecordedKind::computer:
                // One event stands for a run of decisions: a count of 3 makes three calls.
                for (std::uint32_t i = 0; i < e.count; ++i) target_.computerDecision();
                break;
            case RecordedKind::message:
                target_.applyMessage(e.bytes.data(), e.bytes.size());
                break;
            case RecordedKind::joined:
                target_.joined(e.hosting, e.players);
                break;
            case RecordedKind::left:
                target_.left();
                break;
            case RecordedKind::lost:
                target_.lost();
                break;
            case RecordedKind::result:
                results_.push_back(e.line);
                break;
            case RecordedKind::step:
                // Counted before the comparison, so a difference in the very first step is
                // reported as step 1.
                ++steps_;
                if (target_.step(e.controls) != e.digest) {
                    over_ = true;
                    problem_ =
                        "the replay differs from the recording at step " + std::to_string(steps_);
                    return ReplayStatus::stopped;
                }
                return ReplayStatus::stepped;
        }
    }
    // The reader returns false both at the end mark and at a fault; only its problem text tells
    // them apart.
    over_ = true;
    problem_ = reader_.problem();
    return problem_.empty() ? ReplayStatus::ended : ReplayStatus::stopped;
}

}  // namespace varnok
