#pragma once
// Game controllers, taken up and let go as they are connected and removed. The first two
// connected hold the two places; one connected later waits for a place to come free.

#include <array>
#include <cstdint>
#include <memory>

#include "control/Controls.h"
#include "match/Ports.h"

namespace varnok {

class Controllers : public RumbleOut {
  public:
    static constexpr int places = 2;

    Controllers();
    ~Controllers() override;
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    // Starts SDL's game-controller support and adds the mappings of a gamecontrollerdb.txt
    // beside the program or in its share/varnok folder. False where SDL has none: no
    // controller is ever seen then. Controllers already connected arrive as added events.
    bool init();

    // Reads every controller once, and finds those connected and removed since; called once a
    // frame, not by every event pump.
    void update();

    // A controller was connected (SDL's device index) or removed (its instance id).
    void added(int deviceIndex);
    void removed(int instanceId);

    // The controls held now on the controller in `place`, through the bindings; none where
    // no controller holds the place.
    PlayerControls held(int place) const;
    bool present(int place) const;

    void rumble(int place, std::uint16_t strength, std::uint32_t millis) override;
    // While muted (the window is not the active one) nothing rumbles.
    void setMuted(bool muted);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
