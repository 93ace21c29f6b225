/*
 * Decodes the embedded pictures at start and fills the list in index order, pairing each blob with
 * the look of the same index for its name, key colour and transparency. Any failure leaves as a
 * StartError, and the loader puts the picture's name before the message.
 */
#include "platform/Pictures.h"

#include <SDL.h>

#include <climits>
#include <string>
#include <utility>

#include "assets/Assets.h"
#include "platform/Handles.h"
#include "platform/StartError.h"
#include "view/Assets.h"

namespace varnok {

Picture decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key) {
    if (data == nullptr || size == 0) throw StartError("empty picture data");
    if (size > static_cast<std::size_t>(INT_MAX)) throw StartError("picture data too large");
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) throw StartError(SDL_GetError());
    // The stream is closed by SDL whatever the outcome, and the handles free both surfaces when a
    // later step throws.
    const SurfaceHandle loaded(SDL_LoadBMP_RW(rw, 1));
    if (!loaded) throw StartError(std::string("bad picture data: ") + SDL_GetError());
    // One known layout whatever the file's depth: 4, 8 and 24 bits all end up as 0xXXRRGGBB.
    const SurfaceHandle rgb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_XRGB8888, 0));
    if (!rgb) throw StartError(std::string("cannot convert picture: ") + SDL_GetError());
    if (SDL_MUSTLOCK(rgb.get())) SDL_LockSurface(rgb.get());
    Picture pic = pictureFromXrgb(static_cast<const unsigned char*>(rgb->pixels), rgb->w, rgb->h,
                                  rgb->pitch, transparent, key);
    if (SDL_MUSTLOCK(rgb.get())) SDL_UnlockSurface(rgb.get());
    // Checked only after the unlock, so this throw cannot leave the surface locked.
    if (!pic.loaded()) throw StartError("picture has no pixels");
    return pic;
}

void loadPictures(PictureList& pictures) {
    for (int i = 0; i < assets::pictureCount; ++i) {
        const PictureLook& look = pictureLooks()[static_cast<std::size_t>(i)];
        const assets::Blob blob = assets::picture(i);
        try {
            // Decoding finishes before set() is called, so a picture that fails leaves its own
            // entry as it was.
            pictures.set(i, decodeBmp(blob.data, blob.size, look.transparent, look.key));
        } catch (const StartError& e) {
            // Empty data, for instance, reads "picture", the look's name, then ": empty picture
            // data".
            throw StartError(std::string("picture ") + look.name + ": " + e.what());
        }
    }
}

}  // namespace varnok
