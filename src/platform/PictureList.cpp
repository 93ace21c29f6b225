/*
 * Decodes BMP bytes through SDL into RGB565 pictures and keeps pictures by index. Decoding goes
 * from memory to a surface, to a 32-bit surface of one layout, to packed 16-bit rows; the list
 * then takes over finished pictures and answers a bad index with a shared empty one.
 */
#include "platform/PictureList.h"

#include <SDL.h>

#include <climits>
#include <memory>

namespace varnok {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

// The result is built in a local picture and moved out at the end, so on failure `out` is
// untouched and only `error` is set.
bool decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key, Picture& out,
               std::string& error) {
    if (data == nullptr || size == 0) {
        error = "empty picture data";
        return false;
    }
    // SDL takes the size as an int, so a larger one would not survive the cast below.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "picture data too large";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) {
        error = SDL_GetError();
        return false;
    }
    // The 1 makes SDL close the stream itself, also when loading fails.
    SurfacePtr loaded(SDL_LoadBMP_RW(rw, 1));
    if (!loaded) {
        error = std::string("bad picture data: ") + SDL_GetError();
        return false;
    }
    // One known layout whatever the file's depth: 4, 8 and 24 bits all end up as 0xXXRRGGBB.
    SurfacePtr rgb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_XRGB8888, 0));
    if (!rgb) {
        error = std::string("cannot convert picture: ") + SDL_GetError();
        return false;
    }
    if (rgb->w <= 0 || rgb->h <= 0) {
        error = "picture has no pixels";
        return false;
    }

    Picture pic;
    pic.width = rgb->w;
    pic.height = rgb->h;
    pic.transparent = transparent;
    // The key loses the same low bits as the pixels, so the two still compare equal after
    // conversion.
    pic.key = rgb565(key);
    pic.pixels.resize(static_cast<std::size_t>(pic.width) * pic.height);
    if (SDL_MUSTLOCK(rgb.get())) SDL_LockSurface(rgb.get());
    const auto* base = static_cast<const unsigned char*>(rgb->pixels);
    for (int y = 0; y < pic.height; ++y) {
        // Rows are found by pitch, in bytes, as SDL may pad them beyond width times four.
        const auto* row =
            reinterpret_cast<const Uint32*>(base + static_cast<std::size_t>(y) * rgb->pitch);
        for (int x = 0; x < pic.width; ++x) {
            const Uint32 c = row[x];
            // For example 0x00FF8040 gives red 31, green 32 and blue 8, packed as 0xFC08.
            pic.pixels[static_cast<std::size_t>(y) * pic.width + x] =
                rgb565(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c));
        }
    }
    if (SDL_MUSTLOCK(rgb.get())) SDL_UnlockSurface(rgb.get());
    out = std::move(pic);
    return true;
}

// The reference holds only until set() grows the list or replaces that picture.
const Picture& PictureList::operator[](int i) const {
    static const Picture none;
    if (i < 0 || i >= count()) return none;
    return items_[static_cast<std::size_t>(i)];
}

void PictureList::set(int i, Picture pic) {
    if (i < 0) return;
    // Setting index 5 in an empty list makes six entries, the first five empty pictures.
    if (i >= count()) items_.resize(static_cast<std::size_t>(i) + 1);
    items_[static_cast<std::size_t>(i)] = std::move(pic);
}

}  // namespace varnok
