#pragma once
// The pictures and sounds, embedded into the binary at build time.

#include <cstddef>

namespace varnok::assets {

struct Blob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The pictures by their place in the picture list. A tank with the weapon bonus shows its
// second picture, the one after its plain one.
enum PictureId : int {
    pictureTitle,      // the status bar
    pictureRedTank,    // tr1
    pictureRedTank2,   // tr2, with two barrels
    pictureBlueTank,   // tb1
    pictureBlueTank2,  // tb2
    pictureWeaponBonus,
    pictureRepairBonus,
    pictureShell,
    pictureCount
};
inline constexpr int soundCount = 3;  // 0 fire, 1 goal, 2 die

// BMP bytes of picture i; an empty blob outside 0..7.
Blob picture(int i);
// RIFF WAVE bytes of sound i; an empty blob outside 0..2.
Blob sound(int i);
// TrueType bytes of the one font.
Blob font();

}  // namespace varnok::assets
