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
};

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
