#pragma once
// The game: owns every component for the whole run and holds every event handler.

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/HostPortMap.h"
#include "app/Pacing.h"
#include "app/RecordingFile.h"
#include "app/Replay.h"
#include "app/StepStats.h"
#include "control/Pads.h"
#include "match/Pairing.h"
#include "match/State.h"
#include "match/UniformRandom.h"
#include "net/Session.h"
#include "platform/Application.h"
#include "platform/Controllers.h"
#include "platform/Display.h"
#include "platform/KeyboardInput.h"
#include "platform/Sound.h"
#include "platform/TextCanvas.h"
#include "view/BackSurface.h"
#include "view/Drag.h"
#include "view/Frame.h"
#include "view/PictureList.h"

namespace varnok {

class Game : private ReplayTarget {
  public:
    Game(Application& app, std::vector<std::string> words, std::uint64_t seed);

    // Start-up, in its order; a quit request made here does not cut it short.
    void start();
    // Runs the event loop until a quit request.
    void run();
    // The program's exit status: 1 when start-up failed or refused to play, when the last
    // match end could not be logged, or when a replay stopped short of its recording's end;
    // else 0.
    int exitStatus() const { return startFailed_ || logFailed_ || replayFailed_ ? 1 : 0; }
    // The computer opponent's level, from its interval at start-up.
    std::int32_t computerLevel() const { return computerLevel_; }

    void frameStep();
    void computerStep();
    // Esc or a controller's Back: logs the match and asks to quit.
    void endMatchRequested();
    // A press and a motion at (x, y) of the screen.
    void pointerDown(int button, int x, int y);
    void pointerMove(int x, int y);
    void pointerUp(int button, int x, int y);

    // Logs the match; a match nobody scored in then ends the program. Where the log cannot
    // be written, a match with a score throws the error (the picture stays frozen and Esc
    // tries again) and one without shows it and ends the program all the same.
    void logResult();

    void playerJoined();
    void playerLeft();
    void sessionLost();
    void applyState(const std::uint8_t* data, std::size_t size);

    // The components, in the order they are made; what the tests look at is public.
    MatchState match;
    StartOptions options;
    Display display;

  private:
    Controllers pads_;
    KeyboardInput keys_{display, &pads_};
    PictureList pictures_;
    SoundDevice audio_;

  public:
    SoundList sounds{audio_};
    FrameTimer frameTimer;
    IntervalTimer computerTimer;

  private:
    Session session_;
    // After the session: its mapping is removed before the session is left.
    HostPortMap router_;

    // What start-up does when one of its parts cannot start.
    enum class OnFailure {
        endGame,  // no game without it: failStart
        goOn,     // the game goes on without it (a sound, a picture, the texts): the error box
    };
    // Runs one part of start-up; a part that cannot start (StartError from a device, the
    // font or a picture; SessionError from the session) is handled as `onFailure` says, and
    // start-up goes on with its next part either way. False when the part failed.
    template <class F>
    bool startPart(OnFailure onFailure, F&& part);
    enum class Box { error, information };
    // The one way start-up fails: the message (none when empty) in its box, and then the
    // window stays hidden, the loop ends at its first turn and the exit status is 1.
    void failStart(const std::string& message, Box box = Box::error);
    void loadSounds();
    // `replay FILE`: reads the recording's header and sets the match up as it was recorded.
    void startReplay();
    // `record FILE`: opens the file and writes the header, once start-up has succeeded.
    void startRecording();
    void replayStep();
    // Draws the frame and presents what changed in it.
    void drawAndPresent();
    // The match's first values and the computer's names, once start-up has its players.
    void setFirstValues();

    // The replay drives the match through these, as the live events do.
    void firstValues() override;
    void computerDecision() override;
    void applyMessage(const std::uint8_t* data, std::size_t size) override;
    void joined(bool hosting, const std::vector<SessionPlayer>& players) override;
    void left() override;
    void lost() override;
    std::uint16_t step(const ControlBits& controls) override;
    void prepareDisplay();
    void preparePads();
    // Shows a handler's error in the standard error box, as the event loop would.
    template <class F>
    void guarded(F&& handler);

    Application& app_;
    std::vector<std::string> words_;
    UniformRandom rnd_;
    Pairing pairing_;
    std::int32_t computerLevel_ = 0;
    BackSurface back_;
    FrameRedraw redraw_;
    std::vector<Display::Rect> changedRects_;
    TextCanvas text_;
    bool startFailed_ = false;
    bool logFailed_ = false;  // the last match end's line could not be written
    DragState drag_;
    std::array<TankMarks, padPlaces> padMarks_{};
    std::uint64_t seed_;
    RecordingFile recording_;
    RecordingWriter* recorder_ = nullptr;  // while this run records
    std::istringstream replayBytes_;
    std::unique_ptr<RecordingReader> replayReader_;
    std::unique_ptr<Replay> replay_;  // while this run replays
    bool replayFailed_ = false;
    bool statsWanted_ = StepStats::wanted();
    StepStats stats_;
};

}  // namespace varnok
