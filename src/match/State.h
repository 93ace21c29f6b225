#pragma once
// The match state: one object for the whole run, passed by reference to every rule.

#include <array>
#include <cstdint>
#include <string>

namespace varnok {

// Tank speed, keyboard turn rate, spin rate and unit of shell speed.
inline constexpr std::int32_t step = 2;

// Names are single-byte (Latin-1) texts of at most this many characters.
inline constexpr std::size_t maxNameLength = 20;

struct Tank {
    double x = 0;
    double y = 0;
    std::int32_t heading = 0;
    std::int32_t speed = 0;
    std::int32_t life = 0;
    std::int32_t score = 0;
    std::int32_t hasWeaponBonus = 0;
    bool human = false;
    bool net = false;
    std::string name;
    // False from a join until the first message from the machine that drives it: until then
    // it is neither drawn nor hit nor rammed, so that it first appears where that machine
    // placed it.
    bool shown = true;
};

struct Shell {
    double x = 0;  // greater than 0: in flight
    double y = 0;
    std::int32_t heading = 0;
    // Drawn at (shownX, shownY) instead of where it flies: a paired machine holds its own
    // shell where it met the other tank's drawn copy until the other machine's verdict on it
    // comes, then lets it catch up with its flight.
    bool apart = false;
    double shownX = 0;
    double shownY = 0;
};

// Whether a shell is on the screen, and where it is drawn.
inline bool drawn(const Shell& s) {
    return s.apart || s.x > 0;
}
inline double drawnX(const Shell& s) {
    return s.apart ? s.shownX : s.x;
}
inline double drawnY(const Shell& s) {
    return s.apart ? s.shownY : s.y;
}

// Where a bonus lies: its centre, in whole pixels.
struct BonusPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct MatchState {
    std::array<Tank, 2> players{};
    std::array<Shell, 2> shells{};
    BonusPlace weaponBonus;
    BonusPlace repairBonus;
    std::int32_t spin = 0;

    // Player numbers are 1 and 2; anything else is a programming error and throws.
    Tank& player(int n);
    const Tank& player(int n) const;
    Shell& shell(int n);
    const Shell& shell(int n) const;
};

}  // namespace varnok
