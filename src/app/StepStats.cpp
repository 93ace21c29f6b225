/*
 * Gathers timing and message figures while a game runs and formats them as text on request.
 * StepStats keeps the time between successive steps and sorts it only for the report. MessageStats
 * folds each message into a running digest per direction, and for sent messages also stores recent
 * digests in a ring indexed by message count.
 */
#include "app/StepStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "match/Pace.h"

namespace varnok {

bool StepStats::wanted() {
    const char* v = std::getenv("VARNOK_STATS");
    // Unset, empty or anything beginning with 0 means off, so "01" is off too.
    return v != nullptr && *v != '\0' && *v != '0';
}

void StepStats::step() {
    const auto now = Clock::now();
    // The first step has no predecessor, so n steps give n - 1 intervals.
    if (steps_ == 0) {
        first_ = now;
    } else {
        intervalsMs_.push_back(std::chrono::duration<float, std::milli>(now - last_).count());
    }
    last_ = now;
    ++steps_;
}

std::string StepStats::report() const {
    // With fewer than two steps there is no interval, and the divisions and sorted indexes below
    // need at least one.
    if (steps_ < 2) return "steps " + std::to_string(steps_);
    const double seconds = std::chrono::duration<double>(last_ - first_).count();
    std::size_t within = 0;
    constexpr auto interval = static_cast<float>(frameIntervalMs);
    constexpr auto slack = static_cast<float>(frameSlackMs);
    for (float ms : intervalsMs_) within += std::fabs(ms - interval) <= slack ? 1 : 0;
    // Sorting a copy keeps the method const. The figures are picked by index: of 4 intervals the
    // median is the third, and of 200 the p99 is at index 198.
    std::vector<float> sorted = intervalsMs_;
    std::sort(sorted.begin(), sorted.end());
    char line[256];
    std::snprintf(line, sizeof line,
                  "steps %llu, seconds %.2f, steps/s %.2f, intervals within %u ms of %u: %.2f%%, "
                  "median %.2f ms, p99 %.2f ms, max %.2f ms",
                  static_cast<unsigned long long>(steps_), seconds, (steps_ - 1) / seconds,
                  static_cast<unsigned>(frameSlackMs), static_cast<unsigned>(frameIntervalMs),
                  100.0 * within / intervalsMs_.size(), sorted[sorted.size() / 2],
                  sorted[sorted.size() * 99 / 100], sorted.back());
    return line;
}

std::uint64_t MessageStats::chain(std::uint64_t digest, const std::uint8_t* data,
                                  std::size_t size) {
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    // The size first, so that the same bytes split differently give another digest.
    const auto length = static_cast<std::uint32_t>(size);
    // Low byte first, by shifts, so the digest is the same on any byte order: a size of 258 feeds
    // 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) {
        digest ^= (length >> (8 * i)) & 0xFFu;
        digest *= prime;
    }
    for (std::size_t i = 0; i < size; ++i) {
        digest ^= data[i];
        digest *= prime;
    }
    return digest;
}

void MessageStats::sent(const std::uint8_t* data, std::size_t size) {
    sentDigest_ = chain(sentDigest_, data, size);
    ++sentCount_;
    // The count is raised first, so slot n % 256 holds the digest after n messages. Message 256
    // overwrites slot 0, which began as the empty digest.
    sentPrefixes_[sentCount_ % recentPrefixes] = sentDigest_;
}

void MessageStats::received(const std::uint8_t* data, std::size_t size) {
    receivedDigest_ = chain(receivedDigest_, data, size);
    ++receivedCount_;
}

std::uint64_t MessageStats::sentDigestAt(std::uint64_t n) const {
    // Slot 0 is reused from message 256 on, so the empty prefix is answered without the ring.
    if (n == 0) return emptyDigest;
    // Valid only for the last 256 counts: after 300 messages, slot 1 holds the digest for 257, not
    // for 1.
    return sentPrefixes_[n % recentPrefixes];
}

std::string MessageStats::report() const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "varnok: messages sent %llu digest %016llx, received %llu digest %016llx\n",
                  static_cast<unsigned long long>(sentCount_),
                  static_cast<unsigned long long>(sentDigest_),
                  static_cast<unsigned long long>(receivedCount_),
                  static_cast<unsigned long long>(receivedDigest_));
    std::string text = line;
    // The oldest count still in the ring: 300 sent gives 45, and 45 to 300 are 256 digests. With
    // 255 or fewer sent, the list starts at 0, the empty prefix.
    const std::uint64_t from = sentCount_ >= recentPrefixes ? sentCount_ - recentPrefixes + 1 : 0;
    text += "varnok: messages sent digests from " + std::to_string(from) + ":";
    for (std::uint64_t n = from; n <= sentCount_; ++n) {
        std::snprintf(line, sizeof line, " %016llx",
                      static_cast<unsigned long long>(sentDigestAt(n)));
        text += line;
    }
    return text + "\n";
}

}  // namespace varnok
