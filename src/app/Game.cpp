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
    : session_(systemNetwork()), app_(app), words_(std::move(words)), rnd_(seed), seed_(seed) {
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
    if (!options.replayFile.empty()) {
        startReplay();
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

    // Before the session opens: a join made while it opens is part of the match.
    startRecording();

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
    setFirstValues();
    if (recorder_) recorder_->firstValues();
    preparePads();
}

void Game::setFirstValues() {
    varnok::firstValues(match, rnd_);
    for (int n = 1; n <= 2; ++n) {
        if (!match.player(n).human) match.player(n).name = computerName(options.aiInterval);
    }
}

void Game::startRecording() {
    if (options.recordFile.empty() || app_.quitRequested()) return;
    RecordingHeader header;
    header.programVersion = VARNOK_VERSION;
    header.words = words_;
    // The names the match starts with: a computer player is named for its interval.
    for (std::size_t i = 0; i < 2; ++i)
        header.names[i] = options.human[i] ? options.names[i] : computerName(options.aiInterval);
    header.seed = seed_;
    std::string error;
    if (!recording_.open(options.recordFile, header, error)) return failStart(error);
    recorder_ = recording_.writer();
}

void Game::startReplay() {
    // This run's own words choose the window or full screen; the recording's decide the rest.
    const bool wnd = options.wnd;
    const std::string file = options.replayFile;
    std::string bytes;
    std::string error;
    if (!readRecordingFile(file, bytes, error)) return failStart(error);
    replayBytes_.str(std::move(bytes));
    replayReader_ = std::make_unique<RecordingReader>(replayBytes_);
    RecordingHeader header;
    if (!replayReader_->readHeader(header)) {
        return failStart(file + ": " + replayReader_->problem());
    }
    if (!readCommandLine(header.words, options, error)) return failStart(file + ": " + error);
    options.wnd = wnd;
    options.replayFile = file;
    options.recordFile.clear();
    for (int n = 1; n <= 2; ++n) {
        match.player(n).human = options.human[n - 1];
        match.player(n).net = options.net[n - 1];
    }
    computerLevel_ = computerLevelFor(options.aiInterval);
    // The computer's decisions come from the recording, at the steps where they fell.
    computerTimer.interval = 0;
    rnd_ = UniformRandom(header.seed);

    prepareDisplay();
    for (int n = 1; n <= 2; ++n) match.player(n).name = header.names[n - 1];
    ReplayTarget& target = *this;
    replay_ = std::make_unique<Replay>(*replayReader_, target);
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
        source.quiet = [this] { return session_.socketQuiet(); };
    }
    app_.watchWindow(&display);
    runLoop(app_, handlers, frameTimer, computerTimer, source);
    app_.watchWindow(nullptr);
    // The router's removal runs while the rest of the program ends.
    router_.requestStop();
    recorder_ = nullptr;
    if (const std::string error = recording_.finish(); !error.empty()) app_.showError(error);
    if (statsWanted_) std::fprintf(stderr, "varnok: %s\n", stats_.report().c_str());
    if (statsWanted_) std::fputs(stats_.messages.report().c_str(), stderr);
}

void Game::frameStep() {
    router_.poll();
    pads_.update();
    if (!display.canDraw()) return;
    if (replay_) return replayStep();
    if (statsWanted_) stats_.step();
    const Controls controls = keys_.read();
    stepMatch(match, controls, sounds, rnd_, &pairing_);
    if (recorder_) recorder_->step(controlBits(controls), stateDigest(match));
    rumbleOnHits(match, padMarks_, pads_);
    sendState(match, pairing_, session_.players(),
              [this](std::uint32_t to, const std::uint8_t* data, std::size_t size) {
                  // Each state message says all its predecessors did: the newest counts.
                  session_.send(to, data, size, Delivery::newestOnly);
                  if (statsWanted_) stats_.messages.sent(data, size);
              });
    drawAndPresent();
}

void Game::drawAndPresent() {
    redraw_.draw(match, back_, pictures_, text_);
    changedRects_.clear();
    for (const varnok::Box& b : redraw_.changed()) {
        changedRects_.push_back({b.left, b.top, b.right, b.bottom});
    }
    display.present(back_.data(), &changedRects_);
}

void Game::replayStep() {
    const ReplayStatus status = replay_->advance();
    if (status == ReplayStatus::stepped) return drawAndPresent();
    for (const std::string& line : replay_->results()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (status == ReplayStatus::stopped) {
        replayFailed_ = true;
        app_.showError(options.replayFile + ": " + replay_->problem());
    }
    app_.requestQuit();
}

void Game::computerStep() {
    if (replay_) return;
    computerTick(match, computerLevel_, sounds);
    if (recorder_) recorder_->computerDecision();
}

void Game::firstValues() {
    setFirstValues();
}

void Game::computerDecision() {
    computerTick(match, computerLevel_, sounds);
}

void Game::applyMessage(const std::uint8_t* data, std::size_t size) {
    varnok::applyState(match, pairing_, data, size, sounds, rnd_);
}

void Game::joined(bool hosting, const std::vector<SessionPlayer>& players) {
    const int own = match.player(1).net ? 2 : 1;
    varnok::playerJoined(match, players, own, rnd_);
    if (players.size() >= 2) pairing_.start(own, hosting);
}

void Game::left() {
    pairing_.stop();
    // The line the match log got is in the recording; a replay writes no log.
    varnok::playerLeft(match, [] {});
}

void Game::lost() {
    pairing_.stop();
}

std::uint16_t Game::step(const ControlBits& controls) {
    stepMatch(match, controlsOf(controls), sounds, rnd_, &pairing_);
    return stateDigest(match);
}

void Game::endMatchRequested() {
    if (replay_) {
        // Esc ends a replay; there is no match to log.
        app_.requestQuit();
        return;
    }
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
    const std::string line = resultLine(match);
    try {
        writeResult(".", line);
        logFailed_ = false;
    } catch (const std::exception& e) {
        // A lost result line never ends the program as a success.
        logFailed_ = true;
        if (!nobodyScored) throw;
        app_.showError(e.what());
    }
    // Only a line the log got: a failed write is tried again with the next Esc.
    if (recorder_ && !logFailed_) recorder_->result(line);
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
    if (recorder_) recorder_->joined(session_.hosting(), session_.players());
    // The player not driven from the other machine is this machine's own.
    const int own = match.player(1).net ? 2 : 1;
    varnok::playerJoined(match, session_.players(), own, rnd_);
    if (session_.players().size() >= 2) pairing_.start(own, session_.hosting());
    padMarks_ = padMarks(match);  // a join resets lives and scores: no hit to rumble for
}

void Game::playerLeft() {
    if (recorder_) recorder_->left();
    pairing_.stop();
    guarded([this] { varnok::playerLeft(match, [this] { logResult(); }); });
}

void Game::sessionLost() {
    if (recorder_) recorder_->lost();
    pairing_.stop();
    guarded(
        [this] { varnok::sessionLost([this] { logResult(); }, [this] { app_.requestQuit(); }); });
}

void Game::applyState(const std::uint8_t* data, std::size_t size) {
    if (statsWanted_) stats_.messages.received(data, size);
    if (recorder_) recorder_->message(data, size);
    varnok::applyState(match, pairing_, data, size, sounds, rnd_);
}

}  // namespace varnok
