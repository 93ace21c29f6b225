#include "platform/Pictures.h"

#include <SDL.h>

#include <climits>
#include <utility>

#include "assets/Assets.h"
#include "platform/Handles.h"
#include "view/Assets.h"

namespace varnok {

bool decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key, Picture& out,
               std::string& error) {
    if (data == nullptr || size == 0) {
        error = "empty picture data";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "picture data too large";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SurfaceHandle loaded(SDL_LoadBMP_RW(rw, 1));
    if (!loaded) {
        error = std::string("bad picture data: ") + SDL_GetError();
        return false;
    }
    // One known layout whatever the file's depth: 4, 8 and 24 bits all end up as 0xXXRRGGBB.
    SurfaceHandle rgb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_XRGB8888, 0));
    if (!rgb) {
        error = std::string("cannot convert picture: ") + SDL_GetError();
        return false;
    }
    if (rgb->w <= 0 || rgb->h <= 0) {
        error = "picture has no pixels";
        return false;
    }
    if (SDL_MUSTLOCK(rgb.get())) SDL_LockSurface(rgb.get());
    Picture pic = pictureFromXrgb(static_cast<const unsigned char*>(rgb->pixels), rgb->w, rgb->h,
                                  rgb->pitch, transparent, key);
    if (SDL_MUSTLOCK(rgb.get())) SDL_UnlockSurface(rgb.get());
    if (!pic.loaded()) {
        error = "picture has no pixels";
        return false;
    }
    out = std::move(pic);
    return true;
}

bool loadPictures(PictureList& pictures, std::string& error) {
    for (int i = 0; i < assets::pictureCount; ++i) {
        const PictureLook& look = pictureLooks()[static_cast<std::size_t>(i)];
        const assets::Blob blob = assets::picture(i);
        Picture pic;
        std::string why;
        if (!decodeBmp(blob.data, blob.size, look.transparent, look.key, pic, why)) {
            error = std::string("picture ") + look.name + ": " + why;
            return false;
        }
        pictures.set(i, std::move(pic));
    }
    return true;
}

}  // namespace varnok
