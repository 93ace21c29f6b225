#include "view/Assets.h"

namespace varnok {

const std::array<PictureLook, assets::pictureCount>& pictureLooks() {
    // The title keeps its stored key (250, 252, 4) but is drawn opaque, so its yellow shows.
    static constexpr std::array<PictureLook, assets::pictureCount> looks{{
        {"title", false, {250, 252, 4}},
        {"tr1", true, {255, 255, 255}},
        {"tr2", true, {255, 255, 255}},
        {"tb1", true, {255, 255, 255}},
        {"tb2", true, {255, 255, 255}},
        {"bonus1", true, {240, 240, 242}},
        {"bonus2", true, {252, 254, 252}},
        {"fire", true, {0, 0, 0}},
    }};
    return looks;
}

}  // namespace varnok
