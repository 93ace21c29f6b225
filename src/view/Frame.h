#pragma once
// Drawing one complete frame of the match onto the back surface.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/State.h"
#include "view/BackSurface.h"
#include "view/PictureList.h"
#include "view/TextOut.h"

namespace varnok {

// Draws the status bar, bonuses, tanks, shells, numbers and names, each later item covering
// the earlier ones. Reads the match state only; presenting is the caller's.
void drawFrame(const MatchState& match, BackSurface& back, const PictureList& pictures,
               TextOut& text);

// Draws each frame over the last one it drew, exactly as drawFrame would: only the old and
// new boxes of the sprites that changed, and the status bar when one of its texts changed or
// a sprite reaches into it. Most of a frame stands still, so this is a fraction of the work.
class FrameRedraw {
  public:
    // The first draw, and the first after forget(), draws the whole frame.
    void draw(const MatchState& match, BackSurface& back, const PictureList& pictures,
              TextOut& text);
    void forget() { drawn_ = false; }
    // The boxes the last draw changed, or may have changed; nothing outside them did.
    const std::vector<Box>& changed() const { return changed_; }

  private:
    static constexpr int sprites = 6;  // both bonuses, both tanks, both shells
    struct Sprite {
        bool shown = false;
        int picture = -1;
        int x = 0;
        int y = 0;
        std::int32_t angle = 0;
        Box box;
        bool operator==(const Sprite&) const = default;
    };
    static std::array<Sprite, sprites> spritesOf(const MatchState& match,
                                                 const PictureList& pictures);
    static std::array<std::string, 6> textsOf(const MatchState& match);

    bool drawn_ = false;
    std::array<Sprite, sprites> sprites_{};
    std::array<std::string, 6> texts_{};
    std::vector<Box> changed_;
};

}  // namespace varnok
