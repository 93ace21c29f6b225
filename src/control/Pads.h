#pragma once
// Which tank each game controller drives, and when a controller rumbles.

#include <array>
#include <cstdint>

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// Controller places: the first connected controller and the second.
inline constexpr int padPlaces = 2;

// The player whom the controller in `place` drives, 0 for none. The controllers go to the
// players read from this machine's keyboard, in player order: with both at this keyboard
// the first drives player 1 and the second player 2; with one, the first drives that one.
int padPlayer(const MatchState& match, int place);

// What a tank has been through, as far as its controller's rumble cares.
struct TankMarks {
    std::int32_t life = 0;
    std::int32_t enemyScore = 0;
};
TankMarks marks(const MatchState& match, int n);
// The marks of every controller's tank now.
std::array<TankMarks, padPlaces> padMarks(const MatchState& match);

inline constexpr std::uint32_t hitRumbleMillis = 150;
inline constexpr std::uint32_t destroyedRumbleMillis = 600;
inline constexpr std::uint16_t hitRumbleStrength = 0x8000;
inline constexpr std::uint16_t destroyedRumbleStrength = 0xFFFF;

// Compares each controller's tank with its marks from before (indexed by place) and
// rumbles: long when the tank was destroyed (the enemy scored), short when it was only hit
// (it lost life). Then takes the new marks into `before`. Whoever resets lives and scores
// outside the rules (a join) takes new marks at once.
void rumbleOnHits(const MatchState& match, std::array<TankMarks, padPlaces>& before,
                  RumbleOut& out);

}  // namespace varnok
