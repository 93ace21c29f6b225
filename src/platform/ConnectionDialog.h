#pragma once
// The modal connection dialog: its own window, four pages (Connection, Start, New game,
// Join game), Back / Next / Cancel, usable with the keyboard alone.

#include <cstddef>
#include <string>
#include <vector>

namespace varnok {

// A session offered on the Join game page.
struct DialogSession {
    std::string name;
    std::string where;  // the host's address, for telling equal names apart
    std::vector<std::string> players;
};

// What the dialog asks of the session. Failures come back as the text to show on the page.
class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    // Empty on success: the dialog closes.
    virtual std::string createSession(const std::string& session, const std::string& player) = 0;
    // Starts a search of the local network (address empty) or of one address.
    virtual std::string startSearch(const std::string& address) = 0;
    // Never blocks: the joinable sessions found so far; false once the search is over.
    virtual bool pollSearch(std::vector<DialogSession>& found) = 0;
    // Joins found[index] from the last poll. Empty on success: the dialog closes.
    virtual std::string joinSession(std::size_t index, const std::string& player) = 0;
};

// Runs the dialog until a session is created or joined. Throws SessionAbort when the
// person cancels (Cancel, Esc, closing the window), SessionError when no window can be
// shown.
void runConnectionDialog(DialogBackend& backend);

}  // namespace varnok
