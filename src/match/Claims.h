#pragma once
// What the receiver of a paired game has taken of the other machine's claims, so that each
// new claim is checked against what that machine's controls could have done since.

#include <array>
#include <cstdint>

namespace varnok {

struct ClaimState {
    // The other machine's steps as this machine can believe them: they follow the steps its
    // messages name, but no faster than this machine's own steps (with a reserve for a stall
    // here), so that naming steps that never ran buys no movement.
    bool started = false;
    std::int64_t believed = 0;
    std::int64_t named = 0;  // the newest step named, unwrapped
    double reserve = 0;
    std::int64_t heardAt = 0;  // this machine's step at the last message
    // What the other machine's last silence (a stall of the link) lets the messages of the
    // step that ended it name at once, beyond the reserve.
    double silence = 0;

    // The last place of the other tank that was taken, and the believed step it stands for.
    double tankX = 0, tankY = 0;
    std::int32_t tankAng = 0;
    std::int64_t tankAt = 0;
    std::int32_t life = 100;
    std::int32_t hasWeaponBonus = 0;

    // The other shell as last taken: its number, whether in flight, where, its heading, and
    // the named and believed steps it stands for.
    std::uint16_t shot = 0;
    bool flying = false;
    double shellX = 0, shellY = 0;
    std::int32_t shellAng = 0;
    std::int64_t shellNamed = 0, shellAt = 0;

    // Destructions of the other tank that its machine has reported and that have not yet
    // raised this machine's score.
    std::int32_t unscored = 0;

    // This machine's tank at the last messages (the other machine rams it where it saw it).
    struct Place {
        std::int64_t step = -1;
        double x = 0, y = 0;
    };
    std::array<Place, 64> ownPlaces{};
    std::size_t nextPlace = 0;

    // Claims refused, and this machine's step when the last note was written.
    std::uint64_t refused = 0;
    std::int64_t notedAt = -1;
};

}  // namespace varnok
