/*
 * Drives the connection dialog's pages without a window or a network, by setting its fields and
 * calling next(), back(), poll() and select() as a user interface would. FakeBackend stands on the
 * other side, recording requests and returning scripted answers. Time is passed in as an argument,
 * so delays are tested without sleeping. next() returns true only when a session was created or
 * joined; false covers both moving to another page and staying on this one, so the tests check
 * page() as well.
 */
#include <gtest/gtest.h>

#include "net/DialogPages.h"

namespace varnok {
namespace {

using Page = DialogPages::Page;
using std::chrono::milliseconds;

// Records what the dialog asks for and answers from a script.
struct FakeBackend : DialogBackend {
    // As in the search and join calls below, the returned string is the failure text and an empty
    // one means success. A default FakeBackend therefore succeeds at everything.
    std::string createSession(const std::string& s, const std::string& p) override {
        calls.push_back("create " + s + "/" + p);
        return createFailure;
    }
    std::string startSearch(const std::string& address) override {
        calls.push_back("search " + address);
        return searchFailure;
    }
    // Replaces the caller's whole list on every poll, so a session taken out of offered vanishes
    // from the dialog. The result says whether the search is still running.
    bool pollSearch(std::vector<DialogSession>& found) override {
        found = offered;
        return stillSearching;
    }
    std::string joinSession(std::size_t index, const std::string& p) override {
        calls.push_back("join " + std::to_string(index) + "/" + p);
        return joinFailure;
    }
    void askRouter(bool ask) override { routerAsked = ask; }
    // Answers "stale" while the router is not being asked. A dialog that passed this text on
    // outside the New game page would fail the comparison with an empty string.
    std::string routerStatus() override { return routerAsked ? "Reachable at X" : "stale"; }
    std::vector<std::string> calls;
    bool routerAsked = false;
    std::string createFailure, searchFailure, joinFailure;
    std::vector<DialogSession> offered;
    bool stillSearching = true;
};

// A fixed instant that tests add to; t0 + 200 ms stands for a later moment without any waiting.
const auto t0 = DialogPages::Clock::time_point{} + std::chrono::hours(1);

TEST(ConnectionDialogPages, NewGameWithDefaults) {
    FakeBackend b;
    DialogPages d(b);
    EXPECT_EQ(d.page(), Page::connection);
    EXPECT_FALSE(d.backEnabled());
    EXPECT_FALSE(d.next(t0));  // the one provider is preselected
    EXPECT_EQ(d.page(), Page::start);
    EXPECT_FALSE(d.next(t0));  // new game is preselected
    EXPECT_EQ(d.page(), Page::newGame);
    EXPECT_EQ(d.sessionName, "Test");
    EXPECT_FALSE(d.nextEnabled());  // no player name yet
    // Calling next() on an incomplete page must do nothing: it stays false and, as the next check
    // shows, no request reaches the backend.
    EXPECT_FALSE(d.next(t0));
    EXPECT_TRUE(b.calls.empty());
    d.playerName = "Ann";
    EXPECT_TRUE(d.next(t0));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"create Test/Ann"}));
}

// The router is asked only while the New game page is shown with its box ticked; what it
// said is shown only there.
TEST(ConnectionDialogPages, OnlyTheNewGamePageAsksTheRouter) {
    FakeBackend b;
    DialogPages d(b);
    // Sets the box, lets the dialog pass its wish on through pollRouter(), then compares both the
    // request and the text shown. The page number in the message tells which call failed.
    auto check = [&](bool ticked, bool asked) {
        d.portMap = ticked;
        d.pollRouter();
        EXPECT_EQ(b.routerAsked, asked) << static_cast<int>(d.page()) << " ticked " << ticked;
        EXPECT_EQ(d.routerStatus(), asked ? "Reachable at X" : "")
            << static_cast<int>(d.page()) << " ticked " << ticked;
    };
    EXPECT_TRUE(d.portMap);  // on by default
    check(true, false);      // Connection
    d.next(t0);
    check(true, false);  // Start
    d.next(t0);
    check(true, true);  // New game
    check(false, false);
    check(true, true);
    d.back();
    check(true, false);  // Start again: the mapping is given up
    d.joinGame = true;
    d.next(t0);
    check(true, false);  // Join game
}

TEST(ConnectionDialogPages, NextNeedsEveryField) {
    FakeBackend b;
    DialogPages d(b);
    d.providerSelected = false;
    EXPECT_FALSE(d.nextEnabled());
    d.providerSelected = true;
    d.next(t0);
    d.next(t0);
    d.playerName = "Ann";
    d.sessionName = "";
    EXPECT_FALSE(d.nextEnabled());
    d.sessionName = "X";
    EXPECT_TRUE(d.nextEnabled());
}

TEST(ConnectionDialogPages, FailuresStayOnThePage) {
    FakeBackend b;
    b.createFailure = "Test cannot be opened";
    DialogPages d(b);
    d.next(t0);
    d.next(t0);
    d.playerName = "Ann";
    EXPECT_FALSE(d.next(t0));
    EXPECT_EQ(d.page(), Page::newGame);
    EXPECT_EQ(d.error(), "Test cannot be opened");
    // Going back clears the error, so a failed create does not leave its text on the Start page.
    d.back();
    EXPECT_EQ(d.page(), Page::start);
    EXPECT_TRUE(d.error().empty());
}

TEST(ConnectionDialogPages, JoinSearchesSelectsAndJoins) {
    FakeBackend b;
    b.offered = {{"Test", "10.0.0.2:47741", {"Bob"}}, {"Duel", "10.0.0.3:47741", {"Cy"}}};
    DialogPages d(b);
    d.next(t0);
    d.joinGame = true;
    d.address = "127.0.0.1";
    // Entering the Join game page starts the search at once with the address typed before; no
    // separate search() call is needed.
    d.next(t0);
    EXPECT_EQ(d.page(), Page::joinGame);
    EXPECT_EQ(b.calls, (std::vector<std::string>{"search 127.0.0.1"}));
    d.poll();
    ASSERT_EQ(d.sessions().size(), 2u);
    d.playerName = "Ann";
    EXPECT_FALSE(d.nextEnabled());  // nothing selected
    d.select(1, t0);
    // The players of a selected session appear only 200 ms after the selection: still empty at 199
    // ms, listed at exactly 200.
    EXPECT_TRUE(d.selectedPlayers(t0 + milliseconds(199)).empty());
    EXPECT_EQ(d.selectedPlayers(t0 + milliseconds(200)), (std::vector<std::string>{"Cy"}));
    // A new answer ahead of it in the list: the selection follows the session.
    b.offered.insert(b.offered.begin(), {"Late", "10.0.0.4:47741", {}});
    d.poll();
    // "Duel" moved from index 1 to 2 when "Late" went in at the front. Had the index stayed at 1,
    // the join would have gone to "Test".
    EXPECT_EQ(d.selected(), 2);
    b.joinFailure = "the session is full";
    EXPECT_FALSE(d.next(t0));
    EXPECT_EQ(d.error(), "the session is full");
    EXPECT_EQ(d.page(), Page::joinGame);
    b.joinFailure.clear();
    EXPECT_TRUE(d.next(t0));
    // The backend gets the index in the current list, so the selection has to be up to date with
    // the last poll.
    EXPECT_EQ(b.calls.back(), "join 2/Ann");
}

TEST(ConnectionDialogPages, UpAndDownWalkTheListAndStopAtItsEnds) {
    FakeBackend b;
    DialogPages d(b);
    d.next(t0);
    d.joinGame = true;
    d.next(t0);
    d.moveSelection(1, t0);  // nothing found yet
    EXPECT_EQ(d.selected(), -1);
    b.offered = {
        {"A", "10.0.0.2:47741", {}}, {"B", "10.0.0.3:47741", {}}, {"C", "10.0.0.4:47741", {}}};
    d.poll();
    // Pairs of a step and the index expected after it. From no selection, three steps down give 0,
    // 1, 2 and a fourth stays at 2; then up gives 1, 0 and stays at 0.
    const std::pair<int, int> steps[] = {{1, 0}, {1, 1}, {1, 2}, {1, 2}, {-1, 1}, {-1, 0}, {-1, 0}};
    for (auto [delta, want] : steps) {
        d.moveSelection(delta, t0);
        EXPECT_EQ(d.selected(), want) << "after " << delta;
    }
    d.select(-1, t0);
    d.moveSelection(-1, t0);  // Up from no selection takes the last
    EXPECT_EQ(d.selected(), 2);
    // The delay has passed here, so the list is empty because "C" has no players.
    EXPECT_EQ(d.selectedPlayers(t0 + milliseconds(200)).size(), 0u);
}

TEST(ConnectionDialogPages, SessionsThatVanishLoseTheSelection) {
    FakeBackend b;
    b.offered = {{"Test", "10.0.0.2:47741", {"Bob"}}};
    DialogPages d(b);
    d.next(t0);
    d.joinGame = true;
    d.next(t0);
    d.poll();
    d.select(0, t0);
    b.offered.clear();
    d.poll();
    EXPECT_EQ(d.selected(), -1);
    d.playerName = "Ann";
    // The player name is filled in, so the lost selection alone keeps Next disabled.
    EXPECT_FALSE(d.nextEnabled());
    b.searchFailure = "The address nowhere cannot be found";
    d.search();
    EXPECT_EQ(d.error(), b.searchFailure);
    // The backend would still report a running search, but one that failed to start does not count
    // as searching.
    EXPECT_FALSE(d.searching());
}

}  // namespace
}  // namespace varnok
