// Presents a run of frames through the platform's display and reads the window back from the
// X server after each, pixel by pixel: what the window shows must be the frame, converted,
// scaled by the display's whole factor and centred on black, whatever parts of it changed
// and whichever rectangles were named as changed. For end-to-end checks under Xvfb.
//
//   present_check [wnd] [frames N] [seed S]
//
// Prints "ok N by WAY" after N frames that all matched (WAY: how the last present went, as
// Display::presentWay names it); else the first pixel that differs, and ends
// with status 1.

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/Application.h"
#include "platform/Display.h"
#include "platform/StartError.h"
#include "view/BackSurface.h"

namespace {

using varnok::BackSurface;
using varnok::Pixel;

std::uint32_t toXrgb(Pixel p) {
    const std::uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Compares the window's contents with `frame`; prints the first difference.
bool matches(::Display* x, ::Window w, const BackSurface& frame, int number) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, w, &a)) return false;
    XImage* image = XGetImage(x, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) {
        std::printf("frame %d: the window cannot be read\n", number);
        return false;
    }
    const int f =
        std::max(1, std::min(a.width / BackSurface::width, a.height / BackSurface::height));
    const int ox = (a.width - BackSurface::width * f) / 2;
    const int oy = (a.height - BackSurface::height * f) / 2;
    bool same = true;
    for (int y = 0; y < a.height && same; ++y) {
        for (int x0 = 0; x0 < a.width; ++x0) {
            const int px = (x0 - ox) / f, py = (y - oy) / f;
            const bool inside =
                x0 >= ox && y >= oy && px < BackSurface::width && py < BackSurface::height;
            const std::uint32_t want = inside ? toXrgb(frame.at(px, py)) : 0;
            const std::uint32_t got =
                static_cast<std::uint32_t>(XGetPixel(image, x0, y)) & 0xFFFFFF;
            if (got != want) {
                std::printf("frame %d: window pixel (%d, %d) is %06x, the frame's %06x\n", number,
                            x0, y, got, want);
                same = false;
                break;
            }
        }
    }
    XDestroyImage(image);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    bool windowed = false;
    int frames = 300;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "wnd") == 0) windowed = true;
        if (std::strcmp(argv[i], "frames") == 0 && i + 1 < argc) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "seed") == 0 && i + 1 < argc)
            seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    varnok::Application app;
    varnok::Display display;
    try {
        app.init();
        display.init(windowed, true);
    } catch (const varnok::StartError& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = SDL_GetWindowFromID(display.windowId());
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::printf("not an X11 window\n");
        return 1;
    }
    ::Display* x = info.info.x11.display;
    const ::Window w = info.info.x11.window;

    std::mt19937 rnd(seed);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rnd);
    };
    auto surface = std::make_unique<BackSurface>();
    for (int i = 0; i < BackSurface::width * BackSurface::height; ++i)
        surface->data()[i] = static_cast<Pixel>(rnd());
    display.present(surface->data());
    for (int n = 1; n <= frames; ++n) {
        // A few painted boxes, named as changed; some named boxes partly or wholly unchanged,
        // some single pixels, now and then a frame given whole.
        std::vector<varnok::Display::Rect> changed;
        for (int k = pick(0, 4); k > 0; --k) {
            const int left = pick(-8, BackSurface::width - 1),
                      top = pick(-8, BackSurface::height - 1);
            const int right = left + pick(1, k == 1 ? 200 : 40), bottom = top + pick(1, 60);
            const Pixel colour = static_cast<Pixel>(rnd());
            const bool speckled = pick(0, 1) == 1;
            for (int y = std::max(top, 0); y < std::min(bottom, BackSurface::height); ++y) {
                for (int c = std::max(left, 0); c < std::min(right, BackSurface::width); ++c) {
                    if (!speckled || pick(0, 7) == 0) surface->row(y)[c] = colour;
                }
            }
            changed.push_back(
                {left - pick(0, 3), top - pick(0, 3), right + pick(0, 3), bottom + pick(0, 3)});
        }
        if (pick(0, 2) == 0) {
            const int px = pick(0, BackSurface::width - 1), py = pick(0, BackSurface::height - 1);
            surface->row(py)[px] = static_cast<Pixel>(~surface->at(px, py));
            changed.push_back({px, py, px + 1, py + 1});
        }
        if (pick(0, 3) == 0) changed.push_back({pick(0, 600), pick(0, 440), 640, 480});
        display.present(surface->data(), pick(0, 19) == 0 ? nullptr : &changed);
        XSync(x, False);
        if (!matches(x, w, *surface, n)) return 1;
    }
    std::printf("ok %d by %s\n", frames, display.presentWay());
    return 0;
}
