#pragma once
// The match log: one result line per finished match, appended to wars.txt.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "match/State.h"

namespace varnok {

class LogError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "<name 1> v/s <name 2> ||| scores: <score 1> / <score 2>", then " -=NET-WAR=-" when
// either player is driven from the other machine.
std::string resultLine(const MatchState& st);

// Appends line to dir/"wars.txt", rewriting the log through dir/"wars.old" so that a failure
// at any point leaves the earlier log complete. A wars.old left over from an interrupted
// run is merged back first. Throws LogError naming the file and the cause
// (e.g. "wars.txt: Permission denied").
void writeResult(const std::filesystem::path& dir, const std::string& line);

}  // namespace varnok
