#pragma once
// A rate limit: up to `burst` at once, refilled at `perSecond`; what comes beyond is refused.

#include <algorithm>
#include <chrono>

namespace varnok {

class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    // Full at first, or holding `initial`.
    TokenBucket(double burst, double perSecond, Clock::time_point now)
        : TokenBucket(burst, perSecond, now, burst) {}
    TokenBucket(double burst, double perSecond, Clock::time_point now, double initial)
        : burst_(burst), perSecond_(perSecond), tokens_(std::min(initial, burst)), at_(now) {}

    // Takes one token at `now`; false when none is left.
    bool take(Clock::time_point now) {
        tokens_ = std::min(burst_,
                           tokens_ + std::chrono::duration<double>(now - at_).count() * perSecond_);
        at_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }
    Clock::time_point lastUse() const { return at_; }

  private:
    double burst_;
    double perSecond_;
    double tokens_;
    Clock::time_point at_;
};

}  // namespace varnok
