#include "view/Frame.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "assets/Assets.h"
#include "match/Rounding.h"

namespace varnok {

namespace {

constexpr Rgb white{255, 255, 255};
constexpr Rgb red{255, 0, 0};

// A power other than 0 or 1 can only come from a corrupt peer message; it picks no picture
// rather than the other player's tank (or an overflowing index).
int tankPicture(std::int32_t power, int first) {
    if (power < 0 || power > 1) return -1;
    return first + power;
}

void drawTank(BackSurface& back, const Picture& pic, const Tank& p) {
    if (!p.shown) return;
    back.drawRotated(pic, roundHalfEven(p.x), roundHalfEven(p.y), pic.width, pic.height, 0.5, 0.5,
                     p.ang);
}

}  // namespace

void drawFrame(const MatchState& st, BackSurface& back, const PictureList& pictures,
               TextCanvas& text) {
    const Picture& title = pictures[assets::pictureTitle];
    // The opaque status bar is about to cover its rows, so only the arena needs the black;
    // this saves a fifth of the frame's memory traffic.
    const bool barCovers =
        title.loaded() && !title.transparent && title.width >= back.width && title.height > 0 &&
        title.height <= back.height &&
        title.pixels.size() >= static_cast<std::size_t>(title.width) * title.height;
    const int firstBlack = barCovers ? title.height : 0;
    if (firstBlack == 0) {
        back.fill(0);
    } else {
        std::fill(back.row(firstBlack),
                  back.row(firstBlack) + (back.height - firstBlack) * back.width, Pixel{0});
    }
    back.draw(title, 0, 0);

    const Picture& bonus1 = pictures[assets::pictureWeaponBonus];
    back.drawRotated(bonus1, st.weaponBonus.x, st.weaponBonus.y, bonus1.width, bonus1.height, 0.5,
                     0.5, st.spin);
    // 64-bit: a bonus position from a peer may sit at the int limit.
    const auto corner = [](std::int32_t c) {
        const std::int64_t v = std::int64_t{c} - 16;
        return static_cast<int>(v < INT32_MIN ? INT32_MIN : v);
    };
    back.draw(pictures[assets::pictureRepairBonus], corner(st.repairBonus.x),
              corner(st.repairBonus.y));

    const Tank& p1 = st.player(1);
    const Tank& p2 = st.player(2);
    drawTank(back, pictures[tankPicture(p1.power, assets::pictureRedTank)], p1);
    drawTank(back, pictures[tankPicture(p2.power, assets::pictureBlueTank)], p2);

    const Picture& shell = pictures[assets::pictureShell];
    for (int n = 1; n <= 2; ++n) {
        const Shell& s = st.shell(n);
        if (!(s.x > 0)) continue;
        back.drawRotated(shell, roundHalfEven(s.x), roundHalfEven(s.y), shell.width, shell.height,
                         0.5, 0.5, s.ang);
    }

    text.write(back.data(), BackSurface::width, BackSurface::height, 200, 60,
               std::to_string(p1.life), white, 8);
    text.write(back.data(), BackSurface::width, BackSurface::height, 200, 75,
               std::to_string(p2.life), white, 8);
    text.write(back.data(), BackSurface::width, BackSurface::height, 115, 60,
               std::to_string(p1.score), white, 8);
    text.write(back.data(), BackSurface::width, BackSurface::height, 115, 75,
               std::to_string(p2.score), white, 8);

    text.write(back.data(), BackSurface::width, BackSurface::height, 476, 11, p1.name, red, 12);
    text.write(back.data(), BackSurface::width, BackSurface::height, 569, 11, p2.name, red, 12);
}

}  // namespace varnok
