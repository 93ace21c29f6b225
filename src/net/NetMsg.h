#pragma once
// The synchronisation message that each machine sends the other once per frame step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "match/State.h"
#include "platform/Session.h"

namespace varnok {

inline constexpr std::size_t netMsgSize = 144;
using TNetMsg = std::array<std::uint8_t, netMsgSize>;

// Message kinds at offset 4.
inline constexpr std::int32_t netKindState = 0;
inline constexpr std::int32_t netKindKeys = 1;

// Largest life and score a received message may set; the local rules keep adding to them,
// so they stay far below the 32-bit limit.
inline constexpr std::int32_t netCountLimit = 1'000'000'000;

// A state message (marker 1, kind 0), written field by field at the fixed offsets,
// little-endian, doubles bit for bit, lives swapped (112 player 2, 116 player 1), 136..143 0.
TNetMsg encodeState(const MatchState& st);

// dpMessage: applies the 24 fields; kind 1 ignored; fewer than 144 bytes ignored without
// reading past the end. Returns whether the state was changed.
// A message with a non-finite double is ignored as a whole; every other value is brought
// into the range the rules can produce, so that an honest message applies bit for bit.
bool dpMessage(MatchState& st, const std::uint8_t* data, std::size_t size);

// rnetTimer: nothing unless a player is `net` and the list holds two entries; then one state
// message to the second entry's id through `send`.
void rnetTimer(const MatchState& st, const std::vector<SessionPlayer>& players,
               const std::function<void(std::uint32_t to, const std::uint8_t*, std::size_t)>& send);

}  // namespace varnok
