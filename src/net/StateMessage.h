#pragma once
// The synchronisation message that each machine sends the other once per frame step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/Remote.h"
#include "match/State.h"
#include "net/SessionPlayer.h"

namespace varnok {

inline constexpr std::size_t stateMessageSize = 144;
using StateMessage = std::array<std::uint8_t, stateMessageSize>;

// Message kinds at offset 4.
inline constexpr std::int32_t netKindState = 0;
inline constexpr std::int32_t netKindKeys = 1;

// Largest life and score a received message may set; the local rules keep adding to them,
// so they stay far below the 32-bit limit.
inline constexpr std::int32_t netCountLimit = 1'000'000'000;

// A state message (marker 1, kind 0), written field by field at the fixed offsets,
// little-endian, doubles bit for bit, lives swapped (112 player 2, 116 player 1), and the
// stamp's four 16-bit counters at 136..143 (all 0 outside a paired game).
StateMessage encodeState(const MatchState& match, const StateStamp& stamp = {});

// Overwrites the 24 fields of `match` with what a state message says; kind 1 ignored; fewer
// than 144 bytes ignored without reading past the end. Returns whether it was a state.
// A message with a non-finite double is ignored as a whole; every other value is brought
// into the range the rules can produce, so that an honest message decodes bit for bit.
bool decodeState(MatchState& match, const std::uint8_t* data, std::size_t size);
// The stamp at 136..143 (all 0 for fewer than 144 bytes).
StateStamp decodeStamp(const std::uint8_t* data, std::size_t size);

// applyState: takes from the other machine's state message what that machine decides: its
// tank (x, y, heading, speed; shown where it is by now), its shell by number (a shot that struck
// here counts once), its life and power, this machine's player's score, and which of this
// machine's shots struck there (that shell leaves flight here); on the joining machine also
// the bonus positions. Everything else stays as this machine decided it. The hosting machine
// places a bonus anew where the received tank lies on it. What decodeState refuses, a
// message no newer than the last, and any message while unpaired, change nothing. Returns
// whether the state was changed.
bool applyState(MatchState& match, Pairing& pairing, const std::uint8_t* data, std::size_t size,
                SoundOut& sound, Random& rnd);

// sendState: nothing unless a player is `net` and the list holds two entries; then one state
// message, stamped from the pairing, to the second entry's id through `send`.
void sendState(const MatchState& match, const Pairing& pairing,
               const std::vector<SessionPlayer>& players,
               const std::function<void(std::uint32_t to, const std::uint8_t*, std::size_t)>& send);

}  // namespace varnok
