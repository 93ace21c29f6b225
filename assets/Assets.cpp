/*
 * Hands out byte arrays defined elsewhere as Blob views, chosen by a small integer index. Two
 * tables pair each array with the address of its length; picture and sound both pass their table
 * to the same bounds-checked lookup, while font has just one array and builds its Blob directly.
 * Nothing is copied or allocated: a Blob points into storage that lives as long as the program, so
 * callers must not free it.
 */
#include "assets/Assets.h"

#include <array>

extern "C" {
extern const unsigned char varnok_title_bmp[];
extern const unsigned long varnok_title_bmp_size;
extern const unsigned char varnok_tr1_bmp[];
extern const unsigned long varnok_tr1_bmp_size;
extern const unsigned char varnok_tr2_bmp[];
extern const unsigned long varnok_tr2_bmp_size;
extern const unsigned char varnok_tb1_bmp[];
extern const unsigned long varnok_tb1_bmp_size;
extern const unsigned char varnok_tb2_bmp[];
extern const unsigned long varnok_tb2_bmp_size;
extern const unsigned char varnok_bonus1_bmp[];
extern const unsigned long varnok_bonus1_bmp_size;
extern const unsigned char varnok_bonus2_bmp[];
extern const unsigned long varnok_bonus2_bmp_size;
extern const unsigned char varnok_fire_bmp[];
extern const unsigned long varnok_fire_bmp_size;
extern const unsigned char varnok_fire_wav[];
extern const unsigned long varnok_fire_wav_size;
extern const unsigned char varnok_goal_wav[];
extern const unsigned long varnok_goal_wav_size;
extern const unsigned char varnok_die_wav[];
extern const unsigned long varnok_die_wav_size;
extern const unsigned char varnok_font_ttf[];
extern const unsigned long varnok_font_ttf_size;
}

namespace varnok::assets {

namespace {

struct Entry {
    const unsigned char* data;
    // An address, because the length's value is not a constant in this file; lookup reads it when
    // asked.
    const unsigned long* size;
};

// In list order: the index is the one the drawing and sound code use.
const std::array<Entry, pictureCount> pictures = {{
    {varnok_title_bmp, &varnok_title_bmp_size},
    {varnok_tr1_bmp, &varnok_tr1_bmp_size},
    {varnok_tr2_bmp, &varnok_tr2_bmp_size},
    {varnok_tb1_bmp, &varnok_tb1_bmp_size},
    {varnok_tb2_bmp, &varnok_tb2_bmp_size},
    {varnok_bonus1_bmp, &varnok_bonus1_bmp_size},
    {varnok_bonus2_bmp, &varnok_bonus2_bmp_size},
    {varnok_fire_bmp, &varnok_fire_bmp_size},
}};

// Keep one row per sound up to soundCount: a shorter list still compiles, but leaves null pointers
// that lookup would dereference.
const std::array<Entry, soundCount> sounds = {{
    {varnok_fire_wav, &varnok_fire_wav_size},
    {varnok_goal_wav, &varnok_goal_wav_size},
    {varnok_die_wav, &varnok_die_wav_size},
}};

template <std::size_t N>
Blob lookup(const std::array<Entry, N>& list, int i) {
    // For sounds, -1 stops at the first test and 3 at the second; both give null data and size 0.
    if (i < 0 || static_cast<std::size_t>(i) >= N) return {};
    const Entry& e = list[static_cast<std::size_t>(i)];
    return {e.data, static_cast<std::size_t>(*e.size)};
}

}  // namespace

Blob picture(int i) {
    return lookup(pictures, i);
}

Blob sound(int i) {
    return lookup(sounds, i);
}

Blob font() {
    return {varnok_font_ttf, static_cast<std::size_t>(varnok_font_ttf_size)};
}

}  // namespace varnok::assets
