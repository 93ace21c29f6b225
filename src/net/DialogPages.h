#pragma once
// The connection dialog's pages and what Back and Next do, apart from any window, so that
// the flow can be driven and tested without a display.

#include <chrono>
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
    // The New game page: whether the router is asked to forward the session's port, from
    // now and for the session created there. Called every frame.
    virtual void askRouter(bool /*ask*/) {}
    // What the router said so far; empty: nothing to show.
    virtual std::string routerStatus() { return {}; }
};

class DialogPages {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Page { connection, start, newGame, joinGame };
    // How long after a session is selected its players are shown.
    static constexpr auto playersDelay = std::chrono::milliseconds(200);
    static const char* const providerName;

    explicit DialogPages(DialogBackend& backend) : backend_(backend) {}

    Page page() const { return page_; }
    bool nextEnabled() const;
    bool backEnabled() const { return page_ != Page::connection; }
    // Does what Next does on this page; true when the session is open (the dialog closes).
    // A failure is kept in error() and the page stays.
    bool next(Clock::time_point now);
    void back();
    // The Join game page: starts a new search of the typed address (empty: the network).
    void search();
    // Reads what the search found so far; call every frame on the Join game page.
    void poll();
    // Asks the router while the New game page is shown with portMap ticked, and reads its
    // answer; call every frame.
    void pollRouter();
    const std::string& routerStatus() const { return routerStatus_; }
    void select(int index, Clock::time_point now);
    // The keyboard's way through the list: delta +1 (Down) or -1 (Up) from the selection,
    // held at the ends; from no selection, Down takes the first session and Up the last.
    void moveSelection(int delta, Clock::time_point now);
    // The selected session's players once playersDelay has passed, else nothing.
    std::vector<std::string> selectedPlayers(Clock::time_point now) const;

    const std::string& error() const { return error_; }
    const std::vector<DialogSession>& sessions() const { return sessions_; }
    int selected() const { return selected_; }
    bool searching() const { return searching_; }

    // Edited by the window directly.
    bool providerSelected = true;  // the one provider is preselected
    bool joinGame = false;         // Start: new game preselected
    std::string sessionName = "Test";
    std::string playerName;
    std::string address;
    bool portMap = true;  // New game: ask the home router to forward the port

  private:
    DialogBackend& backend_;
    Page page_ = Page::connection;
    std::string error_;
    std::vector<DialogSession> sessions_;
    int selected_ = -1;
    std::string selectedKey_;
    Clock::time_point selectedAt_{};
    bool searching_ = false;
    std::string routerStatus_;
};

}  // namespace varnok
