#include "app/Game.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/Loop.h"
#include "app/MatchLog.h"
#include "app/SessionChoice.h"
#include "assets/Assets.h"
#include "control/Computer.h"
#include "control/Step.h"
#include "match/Step.h"
#include "net/SessionEvents.h"
#include "net/StateMessage.h"
#include "platform/Pictures.h"
#include "platform/SystemNetwork.h"
#include "view/Frame.h"

namespace varnok {

Game::Game(Application& app, std::vector<std::string> words, std::uint64_t seed)
    : session_(systemNetwork()), app_(app), words_(std::move(words)), rnd_(seed) {
    frameTimer.onTimer = [this] { frameStep(); };
    computerTimer.onTimer = [this] { computerStep(); };
    session_.handlers.playerJoined = [this] { playerJoined(); };
    session_.handlers.playerLeft = [this] { playerLeft(); };
    session_.handlers.sessionLost = [this] { sessionLost(); };
    session_.handlers.message = [this](const std::uint8_t* data, std::size_t size) {
        applyState(data, size);
    };
    session_.handlers.quitRequested = [this] { return app_.quitRequested(); };
}

template <class F>
void Game::guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        app_.showError(e.what());
    }
}

template <class F>
bool Game::startPart(OnFailure onFailure, F&& part) {
    try {
        part();
        return true;
    } catch (const std::exception& e) {
        if (onFailure == OnFailure::endGame) {
            failStart(e.what());
        } else {
            app_.showError(e.what());
        }
        return false;
    }
}

void Game::failStart(const std::string& message, Box box) {
    // Shown before the quit request, after which a box would return at once unseen.
    if (!message.empty()) {
        if (box == Box::error) {
            app_.showError(message);
        } else {
            app_.messageBox(message);
        }
    }
    app_.showWindow = false;
    app_.requestQuit();
    startFailed_ = true;
}

void Game::loadSounds() {
    for (int i = 0; i < assets::soundCount; ++i) {
        const assets::Blob blob = assets::sound(i);
        startPart(OnFailure::goOn, [&] { sounds.load(i, blob.data, blob.size); });
    }
}

void Game::start() {
    // The generator was seeded in the constructor, from VARNOK_SEED or the clock. A device
    // that cannot start ends the game, but start-up still runs to its end, as every refusal
    // and every failure after it has its say (on standard error, once quit is requested).
    startPart(OnFailure::endGame, [this] {
        audio_.init();
        loadSounds();
    });

    for (int n = 1; n <= 2; ++n) {
        match.player(n).human = true;
        match.player(n).net = false;
    }
    match.player(1).name = "Player 1";
    match.player(2).name = "Player 2";

    if (std::string error; !readCommandLine(words_, options, error)) {
        // A word that is not a number ends start-up here; the program ends.
        failStart(error);
        return;
    }
    for (int n = 1; n <= 2; ++n) {
        match.player(n).human = options.human[n - 1];
        match.player(n).net = options.net[n - 1];
        match.player(n).name = options.names[n - 1];
    }
    computerTimer.interval = options.aiInterval;

    for (const std::string& text : refusals(options)) failStart(text, Box::information);

    computerLevel_ = computerLevelFor(computerTimer.interval);

    if (match.player(1).net || match.player(2).net) {
        startPart(OnFailure::endGame, [this] {
            try {
                openSession(session_, app_.quitRequested(), router_);
            } catch (const SessionAbort&) {
                // The person cancelled: the program ends quietly, and that is no failure.
                app_.showWindow = false;
                app_.requestQuit();
            }
        });
    }

    prepareDisplay();

    firstValues(match, rnd_);

    for (int n = 1; n <= 2; ++n) {
        if (!match.player(n).human) match.player(n).name = computerName(computerTimer.interval);
    }

    preparePads();
}

void Game::preparePads() {
    if (app_.quitRequested()) return;
    // Without controller support the keyboard alone plays, as it always could.
    if (!pads_.init()) return;
    int inUse = 0;
    for (int place = 0; place < padPlaces; ++place) {
        const int n = padPlayer(match, place);
        keys_.bindPad(place, n);
        if (n != 0) ++inUse;
    }
    // A controller whose place drives nobody waits for one that does.
    pads_.setPlaces(inUse);
    padMarks_ = padMarks(match);
}

void Game::prepareDisplay() {
    if (!startPart(OnFailure::endGame, [this] { display.init(options.wnd, /*show=*/false); }))
        return;
    // Without a picture or the texts the match still plays; what is missing is not drawn.
    startPart(OnFailure::goOn, [this] { loadPictures(pictures_); });
    startPart(OnFailure::goOn, [this] { text_.init(); });
}

void Game::run() {
    if (app_.quitRequested()) return;
    if (app_.showWindow) display.show();
    WindowHandlers handlers;
    handlers.endMatch = [this] { endMatchRequested(); };
    handlers.mouseDown = [this](int b, int x, int y) { pointerDown(b, x, y); };
    handlers.mouseMove = [this](int x, int y) { pointerMove(x, y); };
    handlers.mouseUp = [this](int b, int x, int y) { pointerUp(b, x, y); };
    handlers.expose = [this] { display.represent(); };
    handlers.activate = [this](bool active) {
        sounds.setMuted(!active);
        pads_.setMuted(!active);
    };
    handlers.controllerAdded = [this](int device) { pads_.added(device); };
    handlers.controllerRemoved = [this](int id) { pads_.removed(id); };
    LoopSource source;
    if (session_.isOpen()) {
        source.fd = session_.socketFd();
        source.service = [this] { session_.service(); };
    }
    app_.watchWindow(&display);
    runLoop(app_, handlers, frameTimer, computerTimer, source);
    app_.watchWindow(nullptr);
    // The router's removal runs while the rest of the program ends.
    router_.requestStop();
    if (statsWanted_) std::fprintf(stderr, "varnok: %s\n", stats_.report().c_str());
    if (statsWanted_) std::fputs(stats_.messages.report().c_str(), stderr);
}

void Game::frameStep() {
    router_.poll();
    pads_.update();
    if (!display.canDraw()) return;
    if (statsWanted_) stats_.step();
    stepMatch(match, keys_.read(), sounds, rnd_, &pairing_);
    rumbleOnHits(match, padMarks_, pads_);
    sendState(match, pairing_, session_.players(),
              [this](std::uint32_t to, const std::uint8_t* data, std::size_t size) {
                  session_.send(to, data, size);
                  if (statsWanted_) stats_.messages.sent(data, size);
              });
    redraw_.draw(match, back_, pictures_, text_);
    changedRects_.clear();
    for (const varnok::Box& b : redraw_.changed()) {
        changedRects_.push_back({b.left, b.top, b.right, b.bottom});
    }
    display.present(back_.data(), &changedRects_);
}

void Game::computerStep() {
    computerTick(match, computerLevel_, sounds);
}

void Game::endMatchRequested() {
    guarded([this] {
        logResult();
        app_.requestQuit();
    });
}

void Game::logResult() {
    frameTimer.enabled = false;
    // A match nobody scored in ends the program once it is logged. Its quit waits for the
    // failure to be shown: a box asked for after the quit request is never shown.
    const bool nobodyScored = match.player(1).score < 1 && match.player(2).score < 1;
    try {
        writeResult(".", resultLine(match));
        logFailed_ = false;
    } catch (const std::exception& e) {
        // A lost result line never ends the program as a success.
        logFailed_ = true;
        if (!nobodyScored) throw;
        app_.showError(e.what());
    }
    if (nobodyScored) app_.requestQuit();
}

void Game::pointerDown(int /*button*/, int x, int y) {
    if (!options.wnd) return;
    // Every press, a second button's too, takes the pressed point anew: where the pointer
    // stands on the screen against where the window stands now.
    drag_.dragging = true;
    drag_.dragX = x - display.left();
    drag_.dragY = y - display.top();
    frameTimer.enabled = false;
    computerTimer.enabled = false;
}

void Game::pointerMove(int x, int y) {
    if (!drag_.dragging) return;
    int left = 0;
    int top = 0;
    dragTarget(x, y, drag_.dragX, drag_.dragY, display.screenWidth(), display.screenHeight(), left,
               top);
    display.moveTo(left, top);
}

void Game::pointerUp(int /*button*/, int /*x*/, int /*y*/) {
    drag_.dragging = false;
    frameTimer.enabled = true;
    computerTimer.enabled = true;
}

void Game::playerJoined() {
    // The player not driven from the other machine is this machine's own.
    const int own = match.player(1).net ? 2 : 1;
    varnok::playerJoined(match, session_.players(), own, rnd_);
    if (session_.players().size() >= 2) pairing_.start(own, session_.hosting());
    padMarks_ = padMarks(match);  // a join resets lives and scores: no hit to rumble for
}

void Game::playerLeft() {
    pairing_.stop();
    guarded([this] { varnok::playerLeft(match, [this] { logResult(); }); });
}

void Game::sessionLost() {
    pairing_.stop();
    guarded(
        [this] { varnok::sessionLost([this] { logResult(); }, [this] { app_.requestQuit(); }); });
}

void Game::applyState(const std::uint8_t* data, std::size_t size) {
    if (statsWanted_) stats_.messages.received(data, size);
    varnok::applyState(match, pairing_, data, size, sounds, rnd_);
}

}  // namespace varnok
