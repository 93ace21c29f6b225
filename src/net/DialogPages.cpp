/*
 * Moves the connection dialog between its pages and turns the choices made there into calls on the
 * backend. Going forward from the new game or join page asks the backend for a session, and an
 * empty error text means it is open; any other text is kept and the page stays. Polling refills
 * the session list, so the selection is held both as an index and as a key that finds the same
 * session again after the list changes.
 */
#include "net/DialogPages.h"

#include <algorithm>

namespace varnok {

const char* const DialogPages::providerName = "Internet TCP/IP (UDP, ENet)";

namespace {

std::string keyOf(const DialogSession& s) {
    return s.where + "\n" + s.name;
}

}  // namespace

bool DialogPages::nextEnabled() const {
    switch (page_) {
        case Page::connection:
            return providerSelected;
        case Page::start:
            return true;
        case Page::newGame:
            return !sessionName.empty() && !playerName.empty();
        case Page::joinGame:
            // The index must be at least 0 here, because next() casts it to std::size_t for
            // joinSession.
            return selected_ >= 0 && !playerName.empty();
    }
    return false;
}

bool DialogPages::next(Clock::time_point now) {
    if (!nextEnabled()) return false;
    error_.clear();
    switch (page_) {
        case Page::connection:
            page_ = Page::start;
            return false;
        case Page::start:
            if (!joinGame) {
                page_ = Page::newGame;
            } else {
                page_ = Page::joinGame;
                search();
            }
            return false;
        case Page::newGame:
            error_ = backend_.createSession(sessionName, playerName);
            return error_.empty();
        case Page::joinGame: {
            (void)now;
            error_ = backend_.joinSession(static_cast<std::size_t>(selected_), playerName);
            return error_.empty();
        }
    }
    return false;
}

void DialogPages::back() {
    error_.clear();
    switch (page_) {
        case Page::connection:
            break;
        case Page::start:
            page_ = Page::connection;
            break;
        case Page::newGame:
        case Page::joinGame:
            page_ = Page::start;
            break;
    }
}

void DialogPages::search() {
    sessions_.clear();
    selected_ = -1;
    selectedKey_.clear();
    error_ = backend_.startSearch(address);
    // A search that failed to start leaves this false, so poll() returns at once and the error
    // stays shown.
    searching_ = error_.empty();
}

void DialogPages::poll() {
    if (!searching_) return;
    searching_ = backend_.pollSearch(sessions_);
    // The list may have changed under the selection: follow the selected session.
    selected_ = -1;
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (!selectedKey_.empty() && keyOf(sessions_[i]) == selectedKey_)
            selected_ = static_cast<int>(i);
    if (selected_ < 0) selectedKey_.clear();
}

void DialogPages::select(int index, Clock::time_point now) {
    if (index < 0 || static_cast<std::size_t>(index) >= sessions_.size()) {
        selected_ = -1;
        selectedKey_.clear();
        return;
    }
    // Selecting the same row again does not restart the players' delay. poll() leaves the time
    // alone too, so a session that changes rows keeps its players shown.
    if (index != selected_) selectedAt_ = now;
    selected_ = index;
    selectedKey_ = keyOf(sessions_[static_cast<std::size_t>(index)]);
}

void DialogPages::moveSelection(int delta, Clock::time_point now) {
    const int count = static_cast<int>(sessions_.size());
    if (count == 0) return;
    // With no selection the start lies just outside the list: of 3 sessions, Down goes from -1 to
    // 0 and Up from 3 to 2.
    const int from = selected_ >= 0 ? selected_ : (delta > 0 ? -1 : count);
    select(std::clamp(from + delta, 0, count - 1), now);
}

std::vector<std::string> DialogPages::selectedPlayers(Clock::time_point now) const {
    if (selected_ < 0 || now - selectedAt_ < playersDelay) return {};
    return sessions_[static_cast<std::size_t>(selected_)].players;
}

void DialogPages::pollRouter() {
    const bool ask = page_ == Page::newGame && portMap;
    // The backend is told false as well, so it learns when the page is left or the tick removed.
    backend_.askRouter(ask);
    routerStatus_ = ask ? backend_.routerStatus() : std::string();
}

}  // namespace varnok
