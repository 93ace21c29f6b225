#include "view/Frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/Assets.h"
#include "match/Rounding.h"

namespace varnok {

namespace {

constexpr Rgb white{255, 255, 255};
constexpr Rgb red{255, 0, 0};

// A power other than 0 or 1 can only come from a corrupt peer message; it picks no picture
// rather than the other player's tank (or an overflowing index).
int tankPicture(std::int32_t hasWeaponBonus, int first) {
    if (hasWeaponBonus < 0 || hasWeaponBonus > 1) return -1;
    return first + hasWeaponBonus;
}

void drawTank(BackSurface& back, const Picture& pic, const Tank& p) {
    if (!p.shown) return;
    back.drawRotated(pic, roundHalfEven(p.x), roundHalfEven(p.y), pic.width, pic.height, 0.5, 0.5,
                     p.heading);
}

// The bonuses, tanks and shells, in their order, each covering the earlier ones.
void drawSprites(const MatchState& match, BackSurface& back, const PictureList& pictures);
void drawTexts(const MatchState& match, BackSurface& back, TextOut& text);

// A bonus position from a peer may sit at the int limit: 64-bit on the way.
int corner(std::int32_t c) {
    const std::int64_t v = std::int64_t{c} - 16;
    return static_cast<int>(v < INT32_MIN ? INT32_MIN : v);
}

// The first row the black must be laid on: the opaque status bar picture covers the rows
// above it whole, so only the arena needs the black; this saves a fifth of the frame's
// memory traffic.
int firstBlackRow(const Picture& title, const BackSurface& back) {
    const bool barCovers =
        title.loaded() && !title.transparent && title.width >= back.width && title.height > 0 &&
        title.height <= back.height &&
        title.pixels.size() >= static_cast<std::size_t>(title.width) * title.height;
    return barCovers ? title.height : 0;
}

}  // namespace

void drawFrame(const MatchState& match, BackSurface& back, const PictureList& pictures,
               TextOut& text) {
    const Picture& title = pictures[assets::pictureTitle];
    const int firstBlack = firstBlackRow(title, back);
    if (firstBlack == 0) {
        back.fill(0);
    } else {
        std::fill(back.row(firstBlack),
                  back.row(firstBlack) + (back.height - firstBlack) * back.width, Pixel{0});
    }
    back.draw(title, 0, 0);
    drawSprites(match, back, pictures);
    drawTexts(match, back, text);
}

namespace {

void drawSprites(const MatchState& match, BackSurface& back, const PictureList& pictures) {
    const Picture& bonus1 = pictures[assets::pictureWeaponBonus];
    back.drawRotated(bonus1, match.weaponBonus.x, match.weaponBonus.y, bonus1.width, bonus1.height,
                     0.5, 0.5, match.spin);
    back.draw(pictures[assets::pictureRepairBonus], corner(match.repairBonus.x),
              corner(match.repairBonus.y));

    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
    drawTank(back, pictures[tankPicture(p1.hasWeaponBonus, assets::pictureRedTank)], p1);
    drawTank(back, pictures[tankPicture(p2.hasWeaponBonus, assets::pictureBlueTank)], p2);

    const Picture& shell = pictures[assets::pictureShell];
    for (int n = 1; n <= 2; ++n) {
        const Shell& s = match.shell(n);
        if (!drawn(s)) continue;
        back.drawRotated(shell, roundHalfEven(drawnX(s)), roundHalfEven(drawnY(s)), shell.width,
                         shell.height, 0.5, 0.5, s.heading);
    }
}

void drawTexts(const MatchState& match, BackSurface& back, TextOut& text) {
    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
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

}  // namespace

std::array<FrameRedraw::Sprite, FrameRedraw::sprites> FrameRedraw::spritesOf(
    const MatchState& match, const PictureList& pictures) {
    std::array<Sprite, sprites> all{};
    // A box that holds the picture turned any way about its centre (x, y), or unturned
    // with its top-left at (x, y); clipped to the surface, 64-bit on the way.
    const auto turned = [&](Sprite& s, int picture, int x, int y, std::int32_t angle) {
        const Picture& pic = pictures[picture];
        s = {true, picture, x, y, angle, {}};
        if (picture < 0 || !pic.loaded()) return;
        const auto reach = static_cast<std::int64_t>(
            std::ceil(std::hypot(double(pic.width), double(pic.height)) / 2) + 2);
        const auto clampX = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, 0, BackSurface::width));
        };
        const auto clampY = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, 0, BackSurface::height));
        };
        s.box = {clampX(std::int64_t{x} - reach), clampY(std::int64_t{y} - reach),
                 clampX(std::int64_t{x} + reach + 1), clampY(std::int64_t{y} + reach + 1)};
    };
    turned(all[0], assets::pictureWeaponBonus, match.weaponBonus.x, match.weaponBonus.y,
           match.spin);
    // The repair bonus is drawn unturned from its corner; the box about its centre holds it.
    turned(all[1], assets::pictureRepairBonus, corner(match.repairBonus.x) + 16,
           corner(match.repairBonus.y) + 16, 0);
    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
    turned(all[2], tankPicture(p1.hasWeaponBonus, assets::pictureRedTank), roundHalfEven(p1.x),
           roundHalfEven(p1.y), p1.heading);
    turned(all[3], tankPicture(p2.hasWeaponBonus, assets::pictureBlueTank), roundHalfEven(p2.x),
           roundHalfEven(p2.y), p2.heading);
    for (int n = 1; n <= 2; ++n) {
        const Shell& s = match.shell(n);
        Sprite& sprite = all[static_cast<std::size_t>(3 + n)];
        if (!drawn(s)) continue;
        turned(sprite, assets::pictureShell, roundHalfEven(drawnX(s)), roundHalfEven(drawnY(s)),
               s.heading);
    }
    return all;
}

std::array<std::string, 6> FrameRedraw::textsOf(const MatchState& match) {
    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
    return {std::to_string(p1.life),
            std::to_string(p2.life),
            std::to_string(p1.score),
            std::to_string(p2.score),
            p1.name,
            p2.name};
}

void FrameRedraw::draw(const MatchState& match, BackSurface& back, const PictureList& pictures,
                       TextOut& text) {
    const std::array<Sprite, sprites> now = spritesOf(match, pictures);
    std::array<std::string, 6> texts = textsOf(match);
    if (!drawn_) {
        back.unclip();
        drawFrame(match, back, pictures, text);
        changed_.assign(1, Box{0, 0, BackSurface::width, BackSurface::height});
        drawn_ = true;
        sprites_ = now;
        texts_ = std::move(texts);
        return;
    }
    std::vector<Box>& boxes = changed_;
    boxes.clear();
    for (int i = 0; i < sprites; ++i) {
        const Sprite& was = sprites_[static_cast<std::size_t>(i)];
        const Sprite& is = now[static_cast<std::size_t>(i)];
        if (was == is) continue;
        const Box& a = was.box;
        const Box& b = is.box;
        // A sprite that moved a little is drawn once in the box around both places.
        if (!a.empty() && !b.empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
            b.top < a.bottom) {
            boxes.push_back({std::min(a.left, b.left), std::min(a.top, b.top),
                             std::max(a.right, b.right), std::max(a.bottom, b.bottom)});
            continue;
        }
        for (const Box& one : {a, b}) {
            if (!one.empty()) boxes.push_back(one);
        }
    }
    const Box bar{0, 0, BackSurface::width, arena::statusBarHeight};
    bool barToo = texts != texts_;
    for (const Box& b : boxes) barToo = barToo || b.top < bar.bottom;

    // Each box is drawn anew as the whole frame would draw it there; the status bar last,
    // with its texts over every sprite that reaches into it.
    const Picture& title = pictures[assets::pictureTitle];
    const int firstBlack = firstBlackRow(title, back);
    const auto redraw = [&](const Box& b, bool withTexts) {
        back.clipTo({b.left, std::max(b.top, firstBlack), b.right, b.bottom});
        back.fill(0);
        back.clipTo(b);
        back.draw(title, 0, 0);
        drawSprites(match, back, pictures);
        back.unclip();
        if (withTexts) drawTexts(match, back, text);
    };
    for (const Box& b : boxes) redraw(b, false);
    if (barToo) {
        redraw(bar, true);
        boxes.push_back(bar);
    }
    sprites_ = now;
    texts_ = std::move(texts);
}

}  // namespace varnok
