#pragma once
// How the embedded pictures are drawn: each one's name, and whether it has a key colour.

#include <array>

#include "assets/Assets.h"
#include "view/Pixels.h"

namespace varnok {

struct PictureLook {
    const char* name;  // in messages about the picture
    bool transparent;
    Rgb key;  // as stored in the picture, before conversion to RGB565
};

// The look of each embedded picture, by its number in the picture list.
const std::array<PictureLook, assets::pictureCount>& pictureLooks();

}  // namespace varnok
