#pragma once
// The match log: one result line per finished match, appended to wars.txt.

#include <chrono>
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
std::string resultLine(const MatchState& match);

// Appends line to dir/"wars.txt", rewriting the log through dir/"wars.old" so that a failure
// at any point leaves the earlier log complete. A wars.old left over from an interrupted
// run is merged back first. Neither name is ever followed as a link, and the new log is
// always a file made here. The rewrite holds a lock on dir, waiting up to lockWait for
// another program rewriting the same log, so that neither loses the other's line. The
// log is streamed: memory stays small and time grows with its size alone. Throws LogError
// naming the file and the cause (e.g. "wars.txt: Permission denied").
void writeResult(const std::filesystem::path& dir, const std::string& line,
                 std::chrono::milliseconds lockWait = std::chrono::seconds(10));

}  // namespace varnok
