/*
 * Ties two timers, the window's input and the network session's events to one match state, `st`,
 * and takes the program from start-up to its logged result. FormCreate has to run before run,
 * which shows the window and enters the loop only if nothing in start-up asked to quit. From then
 * on `gt` drives each frame from input to picture, `ai` drives the computer's decisions, and the
 * session's callbacks change the same state between ticks.
 */
#include "app/Form.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/MatchLog.h"
#include "app/SessionChoice.h"
#include "assets/Assets.h"
#include "control/Computer.h"
#include "control/Keyboard.h"
#include "match/Step.h"
#include "net/NetMsg.h"
#include "net/Players.h"
#include "view/Assets.h"
#include "view/Frame.h"

namespace varnok {

// The handlers installed here capture `this`, so the object has to stay where it was built for as
// long as a timer or the session can call back.
TForm1::TForm1(Application& app, std::vector<std::string> words, std::uint64_t seed)
    : app_(app), words_(std::move(words)), rnd_(seed) {
    gt.onTimer = [this] { gtTimer(); };
    ai.onTimer = [this] { aiTimer(); };
    dp.handlers.addPlayer = [this] { dpAddPlayer(); };
    dp.handlers.deletePlayer = [this] { dpDeletePlayer(); };
    dp.handlers.sessionLost = [this] { dpSessionLost(); };
    dp.handlers.message = [this](const std::uint8_t* data, std::size_t size) {
        dpMessage(data, size);
    };
}

// A throw abandons the rest of the handler: in FormKeyPress, a failing writelog means the quit
// request after it isn't reached. Only exceptions derived from std::exception are caught.
template <class F>
void TForm1::guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        app_.showError(e.what());
    }
}

// Each sound stands alone: one that fails to load is reported and the loop goes on to the next
// index.
void TForm1::loadSounds() {
    for (int i = 0; i < assets::soundCount; ++i) {
        const assets::Blob blob = assets::sound(i);
        std::string error;
        if (!wl.load(i, blob.data, blob.size, error)) app_.showError(error);
    }
}

void TForm1::FormCreate() {
    // The generator was seeded in the constructor, from VARNOK_SEED or the clock.
    std::string error;
    if (sp.init(error)) {
        loadSounds();
    } else {
        if (!error.empty()) app_.showError(error);
        app_.terminate();
        startFailed_ = true;
    }

    // These defaults come before the words are read, so both players have defined values even when
    // a bad word makes start-up return early.
    for (int n = 1; n <= 2; ++n) {
        st.player(n).human = true;
        st.player(n).net = false;
    }
    st.player(1).name = "Player 1";
    st.player(2).name = "Player 2";

    if (!readCommandLine(words_, options, error)) {
        // A word that is not a number ends start-up here; the program ends.
        app_.showError(error);
        app_.showMainForm = false;
        app_.terminate();
        startFailed_ = true;
        return;
    }
    for (int n = 1; n <= 2; ++n) {
        st.player(n).human = options.human[n - 1];
        st.player(n).net = options.net[n - 1];
        st.player(n).name = options.names[n - 1];
    }
    ai.interval = options.aiInterval;

    // More than one text can apply: "1=net 2=net 1=ai" brings up both boxes, one after the other.
    // Start-up still carries on below, and run returns at once because the quit is already
    // requested.
    for (const std::string& text : refusals(options)) {
        app_.messageBox(text);
        app_.terminate();
        startFailed_ = true;
    }

    computerLevel_ = aiLevelFor(ai.interval);

    if (st.player(1).net || st.player(2).net) {
        try {
            openSession(dp, app_.terminated());
        } catch (const SessionAbort&) {
            // An abort ends the program with no message and leaves startFailed_ alone, unlike the
            // other exceptions caught below.
            app_.showMainForm = false;
            app_.terminate();
        } catch (const std::exception& e) {
            app_.showMainForm = false;
            app_.showError(e.what());
            app_.terminate();
            startFailed_ = true;
        }
    }

    prepareDisplay();

    firstValues(st, rnd_);

    // This comes after the names from the command line, so it overrides them: with "2=ai name 2
    // Bob", player 2 is still named for the interval.
    for (int n = 1; n <= 2; ++n) {
        if (!st.player(n).human) st.player(n).name = aiName(ai.interval);
    }

    preparePads();
}

void TForm1::preparePads() {
    if (app_.terminated()) return;
    // Without controller support the keyboard alone plays, as it always could.
    if (!pads.init()) return;
    for (int place = 0; place < padPlaces; ++place) {
        const int n = padPlayer(st, place);
        // A place that drives no player gives 0, which is bound as -1 instead of being turned into
        // an input index.
        inp.bindPad(place, n == 0 ? -1 : firstInputState(n));
    }
    // The marks are what rumbleOnHits compares with, so they are taken once firstValues has set
    // the match up.
    padMarks_ = padMarks(st);
}

// Only a display that can't start ends the program; missing pictures or text are reported and
// start-up goes on. The window is created hidden, and run shows it later.
void TForm1::prepareDisplay() {
    std::string error;
    if (!dd.init(options.wnd, /*show=*/false, error)) {
        if (!error.empty()) app_.showError(error);
        app_.terminate();
        startFailed_ = true;
        return;
    }
    if (!loadPictures(il, error)) app_.showError(error);
    textReady_ = text_.init(error);
    if (!textReady_) app_.showError(error);
}

void TForm1::run() {
    if (app_.terminated()) return;
    if (app_.showMainForm) dd.show();
    WindowHandlers handlers;
    handlers.keyPress = [this](char key) { FormKeyPress(key); };
    handlers.mouseDown = [this](int b, int x, int y) { ddMouseDown(b, x, y); };
    handlers.mouseMove = [this](int x, int y) { ddMouseMove(x, y); };
    handlers.mouseUp = [this](int b, int x, int y) { ddMouseUp(b, x, y); };
    handlers.expose = [this] { dd.represent(); };
    handlers.activate = [this](bool active) {
        wl.setMuted(!active);
        pads.setMuted(!active);
    };
    handlers.controllerAdded = [this](int device) { pads.added(device); };
    handlers.controllerRemoved = [this](int id) { pads.removed(id); };
    LoopSource source;
    // Without an open session the source keeps its defaults, and the loop has no socket to serve.
    if (dp.isOpen()) {
        source.fd = dp.socketFd();
        source.service = [this] { dp.service(); };
    }
    app_.run(handlers, gt, ai, source);
    if (statsWanted_) std::fprintf(stderr, "varnok: %s\n", stats_.report().c_str());
    if (statsWanted_) std::fputs(stats_.messages.report().c_str(), stderr);
}

// While nothing can be drawn, the whole tick is skipped: no input is read, the match stands still
// and no state is sent. Otherwise the order matters: keys feed the step, and the rumble, the sent
// state and the picture all show its outcome.
void TForm1::gtTimer() {
    if (!dd.canDraw()) return;
    if (statsWanted_) stats_.step();
    getkeys(st, inp, wl);
    moveStep(st, wl, rnd_, &pairing_);
    rumbleOnHits(st, padMarks_, pads);
    rnetTimer(st, dp.players(),
              [this](std::uint32_t to, const std::uint8_t* data, std::size_t size) {
                  dp.send(to, data, size);
                  if (statsWanted_) stats_.messages.sent(data, size);
              });
    drawFrame(st, back_, il, text_);
    dd.present(back_.data());
}

void TForm1::aiTimer() {
    aiTick(st, computerLevel_, wl);
}

void TForm1::FormKeyPress(char key) {
    if (key != 27) return;
    guarded([this] {
        writelog();
        app_.terminate();
    });
}

// Stopping `gt` freezes the match at the result being logged. At 0 to 0 this asks to quit by
// itself; at 1 to 0 it doesn't, and quitting is left to the caller.
void TForm1::writelog() {
    gt.enabled = false;
    if (st.player(1).score < 1 && st.player(2).score < 1) app_.terminate();
    writeResult(".", resultLine(st));
}

void TForm1::ddMouseDown(int /*button*/, int x, int y) {
    // In full screen dragging stays false, so ddMouseMove does nothing either.
    if (!options.wnd) return;
    drag_.dragging = true;
    drag_.dragX = x;
    drag_.dragY = y;
    // Both timers stop, so neither the match nor the computer player moves on while the window is
    // dragged.
    gt.enabled = false;
    ai.enabled = false;
}

void TForm1::ddMouseMove(int /*x*/, int /*y*/) {
    if (!drag_.dragging) return;
    // The move's own position is taken against where the window stood when the pointer
    // moved, which lags behind the moves made here; the pointer's place on the screen does
    // not, so the pressed point stays exactly under it.
    int pointerX = 0;
    int pointerY = 0;
    dd.pointerOnScreen(pointerX, pointerY);
    int left = 0;
    int top = 0;
    dragTarget(pointerX, pointerY, drag_.dragX, drag_.dragY, dd.screenWidth(), dd.screenHeight(),
               left, top);
    dd.moveTo(left, top);
}

void TForm1::ddMouseUp(int /*button*/, int /*x*/, int /*y*/) {
    drag_.dragging = false;
    gt.enabled = true;
    ai.enabled = true;
}

void TForm1::dpAddPlayer() {
    // The qualifier is needed: inside the class, the plain name would find this member instead of
    // the free function.
    varnok::dpAddPlayer(st, dp.players(), rnd_);
    // The player not driven from the other machine is this machine's own.
    if (dp.players().size() >= 2) pairing_.start(st.player(1).net ? 2 : 1, dp.hosting());
    padMarks_ = padMarks(st);  // a join resets lives and scores: no hit to rumble for
}

void TForm1::dpDeletePlayer() {
    // Stopped outside guarded, so the pairing ends even if logging the result throws.
    pairing_.stop();
    guarded([this] { varnok::dpDeletePlayer(st, [this] { writelog(); }); });
}

void TForm1::dpSessionLost() {
    pairing_.stop();
    guarded(
        [this] { varnok::dpSessionLost([this] { writelog(); }, [this] { app_.terminate(); }); });
}

void TForm1::dpMessage(const std::uint8_t* data, std::size_t size) {
    // Counted before it is applied, so the statistics include the message whatever the match makes
    // of it.
    if (statsWanted_) stats_.messages.received(data, size);
    varnok::dpMessage(st, pairing_, data, size, wl, rnd_);
}

}  // namespace varnok
