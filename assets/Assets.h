#pragma once
// The pictures and sounds, embedded into the binary at build time.

#include <cstddef>

namespace varnok::assets {

struct Blob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

inline constexpr int pictureCount =
    8;  // 0 title, 1 tr1, 2 tr2, 3 tb1, 4 tb2, 5 bonus1, 6 bonus2, 7 fire
inline constexpr int soundCount = 3;  // 0 fire, 1 goal, 2 die

// BMP bytes of picture i; an empty blob outside 0..7.
Blob picture(int i);
// RIFF WAVE bytes of sound i; an empty blob outside 0..2.
Blob sound(int i);

}  // namespace varnok::assets
