#include "view/Assets.h"

#include <array>

#include "assets/Assets.h"

namespace varnok {

namespace {

struct PictureEntry {
    const char* name;
    bool transparent;
    Rgb key;
};

// The title keeps its stored key (250, 252, 4) but is drawn opaque, so its yellow shows.
constexpr std::array<PictureEntry, assets::pictureCount> pictureTable{{
    {"title", false, {250, 252, 4}},
    {"tr1", true, {255, 255, 255}},
    {"tr2", true, {255, 255, 255}},
    {"tb1", true, {255, 255, 255}},
    {"tb2", true, {255, 255, 255}},
    {"bonus1", true, {240, 240, 242}},
    {"bonus2", true, {252, 254, 252}},
    {"fire", true, {0, 0, 0}},
}};

}  // namespace

bool loadPictures(PictureList& pictures, std::string& error) {
    for (int i = 0; i < assets::pictureCount; ++i) {
        const PictureEntry& e = pictureTable[static_cast<std::size_t>(i)];
        const assets::Blob blob = assets::picture(i);
        Picture pic;
        std::string why;
        if (!decodeBmp(blob.data, blob.size, e.transparent, e.key, pic, why)) {
            error = std::string("picture ") + e.name + ": " + why;
            return false;
        }
        pictures.set(i, std::move(pic));
    }
    return true;
}

}  // namespace varnok
