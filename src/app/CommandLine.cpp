#include "app/CommandLine.h"

#include <limits>
#include <optional>

#include "match/Names.h"
#include "match/State.h"

namespace varnok {

namespace {

// What counts as an integer: an optional '+' or '-' and one or more decimal digits, with
// no blanks, no hex and no trailing characters. The value saturates far beyond any range a
// caller checks, so a very long number is still an integer, just an out-of-range one.
std::optional<std::int64_t> parseInteger(const std::string& word) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < word.size() && (word[pos] == '+' || word[pos] == '-')) {
        negative = word[pos] == '-';
        ++pos;
    }
    if (pos == word.size()) return std::nullopt;
    constexpr std::int64_t cap = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (; pos < word.size(); ++pos) {
        const char c = word[pos];
        if (c < '0' || c > '9') return std::nullopt;
        if (value < cap) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string notAnInteger(const std::string& word) {
    return "'" + word + "' is not a valid integer value";
}

}  // namespace

bool readCommandLine(const std::vector<std::string>& words, StartOptions& out, std::string& error) {
    out = StartOptions{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const std::size_t after = words.size() - i - 1;  // words that follow this one
        if (w == "wnd") {
            out.wnd = true;
        } else if (w == "1=ai") {
            out.human[0] = false;
        } else if (w == "2=ai") {
            out.human[1] = false;
        } else if (w == "1=net") {
            out.net[0] = true;
        } else if (w == "2=net") {
            out.net[1] = true;
        } else if (w == "ai" && after >= 1) {
            const std::string& arg = words[i + 1];
            const auto value = parseInteger(arg);
            if (!value) {
                error = notAnInteger(arg);
                return false;
            }
            // The interval is unsigned: a negative number has no sound meaning (it would
            // wrap to about 49 days), so it is refused rather than guessed at.
            if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
                error = "'" + arg + "' is not a valid interval";
                return false;
            }
            out.aiInterval = static_cast<std::uint32_t>(*value);
        } else if (w == "name" && after >= 2) {
            const std::string& arg = words[i + 1];
            const auto player = parseInteger(arg);
            if (!player) {
                error = notAnInteger(arg);
                return false;
            }
            // There are only two names to set; any other player number names nobody.
            if (*player == 1 || *player == 2) {
                out.names[static_cast<std::size_t>(*player - 1)] =
                    latin1FromUtf8(words[i + 2], maxNameLength);
            }
        } else if (w == "record" && after >= 1) {
            out.recordFile = words[i + 1];
        } else if (w == "replay" && after >= 1) {
            out.replayFile = words[i + 1];
        }
        // The words taken as arguments are not skipped: each is examined in its own turn.
    }
    return true;
}

std::vector<std::string> refusals(const StartOptions& o) {
    std::vector<std::string> texts;
    if (o.net[0] && o.net[1]) texts.emplace_back("Dedicated server is not supported!");
    if ((o.net[0] && !o.human[1]) || (o.net[1] && !o.human[0])) {
        texts.emplace_back("Net play with CPU is not supported!");
    }
    return texts;
}

std::string computerName(std::uint32_t interval) {
    return "AI-" + std::to_string(interval);
}

}  // namespace varnok
