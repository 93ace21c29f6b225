/*
 * Draws short texts into a pixel buffer with an embedded font in two sizes. init must succeed
 * first; until a size's font is open, write draws nothing in it. write looks the string up in a
 * cache of rendered coverage, renders it on a miss, and blends the result in the wanted colour.
 * Colour is not part of the cached form, so one entry serves every colour.
 */
#include "platform/TextCanvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/Assets.h"
#include "platform/Handles.h"
#include "platform/StartError.h"

namespace varnok {

namespace {

// Rendered strings kept at once; the four numbers change every frame, the names rarely.
constexpr std::size_t cacheLimit = 64;
// A point is 1/72 inch, so 12 points become 16 pixels and 8 points about 10.7.
constexpr unsigned dpi = 96;

}  // namespace

struct TextCanvas::Impl {
    bool ttfStarted = false;
    FontHandle small;  // 8 points
    FontHandle large;  // 12 points

    using Key = std::string;                  // size byte followed by the text
    std::list<std::pair<Key, Coverage>> lru;  // most recently used first
    // Points into lru. List iterators stay valid when entries are moved or others are removed, so
    // this needs no update on a hit.
    std::unordered_map<Key, std::list<std::pair<Key, Coverage>>::iterator> index;

    ~Impl() {
        // The fonts close before the library they belong to.
        small.reset();
        large.reset();
        if (ttfStarted) TTF_Quit();
    }

    // The font library reads from these bytes while the font is open, so they must stay in place
    // that long. The 1 hands the stream over to the library, which closes it.
    static FontHandle open(int points) {
        const assets::Blob font = assets::font();
        SDL_RWops* rw = SDL_RWFromConstMem(font.data, static_cast<int>(font.size));
        if (rw == nullptr) return nullptr;
        return FontHandle(TTF_OpenFontDPIRW(rw, 1, points, dpi, dpi));
    }

    TTF_Font* fontFor(int points) {
        if (points == 8) return small.get();
        if (points == 12) return large.get();
        return nullptr;
    }

    // Empty text or a failed step gives empty coverage, and lookup caches that like any other
    // result.
    Coverage render(TTF_Font* font, const std::string& text) {
        Coverage cov;
        if (text.empty()) return cov;
        // White glyphs: the alpha channel is the coverage; the colour is applied when blending.
        const SurfaceHandle s(
            TTF_RenderText_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}));
        if (!s) return cov;
        const SurfaceHandle converted(
            SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        if (!converted) return cov;
        SDL_Surface* argb = converted.get();
        if (SDL_MUSTLOCK(argb)) SDL_LockSurface(argb);
        cov = coverageFromArgb(static_cast<const unsigned char*>(argb->pixels), argb->w, argb->h,
                               argb->pitch);
        if (SDL_MUSTLOCK(argb)) SDL_UnlockSurface(argb);
        return cov;
    }

    // The size byte keeps the same text in 8 and 12 points apart. The returned reference lasts
    // until its entry is evicted, so use it before further lookups.
    const Coverage& lookup(TTF_Font* font, int points, const std::string& text) {
        Key key;
        key.reserve(text.size() + 1);
        key.push_back(static_cast<char>(points));
        key += text;
        if (auto it = index.find(key); it != index.end()) {
            lru.splice(lru.begin(), lru, it->second);
            return it->second->second;
        }
        if (lru.size() >= cacheLimit) {
            // The index entry goes first, because its key is read from the list entry removed
            // next.
            index.erase(lru.back().first);
            lru.pop_back();
        }
        lru.emplace_front(key, render(font, text));
        index.emplace(std::move(key), lru.begin());
        return lru.front().second;
    }
};

TextCanvas::TextCanvas() : impl_(std::make_unique<Impl>()) {}
TextCanvas::~TextCanvas() = default;

// May be called again after a failure: what has already started is kept, and just the missing
// parts are tried.
void TextCanvas::init() {
    if (impl_->small && impl_->large) return;
    if (!impl_->ttfStarted) {
        if (TTF_Init() != 0)
            throw StartError(std::string("cannot start the font library: ") + TTF_GetError());
        impl_->ttfStarted = true;
    }
    if (!impl_->small) impl_->small = impl_->open(8);
    if (!impl_->large) impl_->large = impl_->open(12);
    if (!impl_->small || !impl_->large)
        throw StartError(std::string("cannot open the font: ") + TTF_GetError());
}

void TextCanvas::write(Pixel* pixels, int width, int height, int x, int y, std::string_view latin1,
                       Rgb colour, int points) {
    TTF_Font* font = impl_->fontFor(points);
    if (font == nullptr) return;
    // The font library takes C strings: a stray NUL from outside ends the text there.
    const std::string text(latin1.substr(0, latin1.find('\0')));
    paintCoverage(pixels, width, height, x, y, impl_->lookup(font, points, text), colour);
}

}  // namespace varnok
