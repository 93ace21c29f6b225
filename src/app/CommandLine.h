#pragma once
// Reading the words of the command line into the start-up options.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

struct StartOptions {
    bool wnd = false;
    std::array<bool, 2> human{true, true};
    std::array<bool, 2> net{false, false};
    std::uint32_t aiInterval = 30;  // ms; 0: the computer timer never fires
    std::array<std::string, 2> names{"Player 1", "Player 2"};  // Latin-1, <= 20 chars
    std::string recordFile;  // `record FILE`: where this run's match is recorded
    std::string replayFile;  // `replay FILE`: the recording played instead of a match
};

// The words after the program name, read into out (which starts from the defaults).
// Words match in full and with case; a word taken as an argument is examined in its own
// turn as well; later words win; `ai`, `name`, `record` or `replay` without enough words
// after it is ignored.
// Returns false with error "'%s' is not a valid integer value" when the word after `ai` or
// `name` is not an integer (an optional sign and decimal digits, nothing else), and with
// "'%s' is not a valid interval" when the number after `ai` lies outside 0..4294967295.
// `name` with a number other than 1 or 2 is ignored. Names are converted from UTF-8.
bool readCommandLine(const std::vector<std::string>& words, StartOptions& out, std::string& error);

// The refusal texts that apply, in their order (each shown in a message box).
std::vector<std::string> refusals(const StartOptions& o);

// "AI-" and the interval in decimal digits.
std::string computerName(std::uint32_t interval);

}  // namespace varnok
