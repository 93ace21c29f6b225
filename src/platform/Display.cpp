#include "platform/Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match/ArenaBounds.h"
#include "match/Pace.h"
#include "platform/Handles.h"
#include "platform/StartError.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <optional>

#include "platform/StagingRing.h"
#endif

namespace varnok {

namespace {

constexpr int kWidth = arena::width;
constexpr int kHeight = arena::height;

// How a frame reaches the window. The window's own framebuffer is the cheapest where the
// desktop is drawn in software (X without GL, Xvfb); a renderer stays available for
// comparison and as a fallback. VARNOK_PRESENT=surface|renderer|renderer-vsync chooses.
enum class Path { surface, renderer };

// A present that waits for the screen longer than this leaves the next step late (a step is
// due every frame interval, and a wake-up up to 2 ms late still keeps the schedule).
constexpr double kPresentBudgetMs = frameIntervalMs - frameSlackMs;

inline std::uint32_t toXrgb(Pixel p) {
    std::uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// `count` pixels of a row of RGB565 to 32-bit XRGB, each pixel repeated `factor` times.
void convertRow(const Pixel* src, std::uint32_t* dst, int count, int factor) {
    if (factor == 1) {
        for (int x = 0; x < count; ++x) dst[x] = toXrgb(src[x]);
        return;
    }
    for (int x = 0; x < count; ++x) {
        std::uint32_t c = toXrgb(src[x]);
        for (int k = 0; k < factor; ++k) *dst++ = c;
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)
::Display* x11Display(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
// What the server said of the last shared-memory attach (errors come through a handler).
bool shmAttachRefused = false;
int onShmAttachError(::Display*, XErrorEvent*) {
    shmAttachRefused = true;
    return 0;
}

// Sends rectangles of the window's framebuffer to the X server. Where the server shares
// memory with us (MIT-SHM: the same machine), each present's rectangles are copied into a
// segment the server reads, and only a short request goes through the connection; else
// XPutImage copies them into the connection. SDL's own update waits for the server's answer
// after every present (XSync, so that its shared memory is not written while the server
// still reads it): one more wake-up a frame. Here the presents take turns through a ring
// of the segment instead, and only a lap of the ring waits for the server.
class X11Sender {
  public:
    X11Sender() = default;
    X11Sender(const X11Sender&) = delete;
    X11Sender& operator=(const X11Sender&) = delete;
    ~X11Sender() { reset(); }

    // Ready to send from framebuffer `s` of `window`; false where it cannot (then SDL
    // presents).
    bool prepare(SDL_Window* window, SDL_Surface* s) {
        if (image_ && s == surface_ && s->pixels == pixels_ && s->w == image_->width &&
            s->h == image_->height && s->pitch == image_->bytes_per_line)
            return true;
        if (s == refused_ && s->pixels == refusedPixels_) return false;
        reset();
        refused_ = s;
        refusedPixels_ = s->pixels;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
            return false;
        image_ = XCreateImage(info.info.x11.display, attributes.visual,
                              static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                              static_cast<char*>(s->pixels), static_cast<unsigned>(s->w),
                              static_cast<unsigned>(s->h), 32, s->pitch);
        if (!image_) return false;
        display_ = info.info.x11.display;
        window_ = info.info.x11.window;
        // The framebuffer's rows as they are, four bytes a pixel, or not at all.
        if (image_->bits_per_pixel != 32 || image_->bytes_per_line != s->pitch ||
            s->format->BytesPerPixel != 4) {
            reset();
            return false;
        }
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        if (!gc_) {
            reset();
            return false;
        }
        surface_ = s;
        pixels_ = s->pixels;
        refused_ = nullptr;
        refusedPixels_ = nullptr;
        attachShared(attributes);
        return true;
    }

    // True where the rectangles went by shared memory.
    bool send(const std::vector<SDL_Rect>& rects) {
        const bool shared = sendShared(rects);
        if (!shared) {
            for (const SDL_Rect& r : rects) {
                XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y,
                          static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
            }
        }
        XFlush(display_);
        return shared;
    }

    // Before the window, or the framebuffer the image points into, goes.
    void reset() {
        detachShared();
        if (image_) {
            image_->data = nullptr;  // SDL's framebuffer, not ours to free
            XDestroyImage(image_);
            image_ = nullptr;
        }
        if (gc_) XFreeGC(display_, gc_);
        gc_ = nullptr;
        display_ = nullptr;
        surface_ = nullptr;
        pixels_ = nullptr;
    }

  private:
    // Room for a few hundred frames' changes, and for a whole frame in a window.
    static constexpr std::size_t kSharedBytes = std::size_t{4} << 20;

    void attachShared(const XWindowAttributes& attributes) {
        if (!XShmQueryExtension(display_)) return;
        const int id = shmget(IPC_PRIVATE, kSharedBytes, IPC_CREAT | 0600);
        if (id < 0) return;
        void* at = shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return;
        }
        segment_ = XShmSegmentInfo{};
        segment_.shmid = id;
        segment_.shmaddr = static_cast<char*>(at);
        segment_.readOnly = True;
        // A server elsewhere (a forwarded connection, another IPC namespace) cannot see the
        // segment and answers the attach with an error, which is waited for here.
        XSync(display_, False);
        shmAttachRefused = false;
        XErrorHandler previous = XSetErrorHandler(onShmAttachError);
        const Status sent = XShmAttach(display_, &segment_);
        XSync(display_, False);
        XSetErrorHandler(previous);
        // Gone once both sides have let it go, also if the program ends without a word.
        shmctl(id, IPC_RMID, nullptr);
        if (!sent || shmAttachRefused) {
            shmdt(at);
            segment_ = XShmSegmentInfo{};
            return;
        }
        shared_ =
            XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                            ZPixmap, segment_.shmaddr, &segment_, 1, 1);
        if (!shared_ || shared_->bits_per_pixel != 32) {
            detachShared();
            return;
        }
        ring_.emplace(kSharedBytes);
        lastPut_ = 0;
    }

    void detachShared() {
        if (shared_) {
            shared_->data = nullptr;  // the segment, let go below
            XDestroyImage(shared_);
            shared_ = nullptr;
        }
        if (segment_.shmaddr) {
            XShmDetach(display_, &segment_);
            // The server may still read from a present: it lets go first.
            XSync(display_, False);
            shmdt(segment_.shmaddr);
            segment_ = XShmSegmentInfo{};
        }
        ring_.reset();
    }

    bool sendShared(const std::vector<SDL_Rect>& rects) {
        if (!shared_) return false;
        std::size_t bytes = 0;
        for (const SDL_Rect& r : rects) bytes += static_cast<std::size_t>(r.w) * r.h * 4u;
        const std::optional<StagingRing::Place> place = ring_->take(bytes);
        if (!place) return false;
        // A new lap writes where earlier presents lay: the server must have read them all.
        // Any answer or event it sent since the last of them says so already.
        if (place->afterWait && LastKnownRequestProcessed(display_) < lastPut_)
            XSync(display_, False);
        char* at = segment_.shmaddr + place->offset;
        const auto* base = static_cast<const char*>(pixels_);
        for (const SDL_Rect& r : rects) {
            const std::size_t row = static_cast<std::size_t>(r.w) * 4u;
            for (int y = 0; y < r.h; ++y) {
                std::memcpy(at + y * row,
                            base + static_cast<std::size_t>(r.y + y) * surface_->pitch +
                                static_cast<std::size_t>(r.x) * 4u,
                            row);
            }
            // The request names its pixels by their place in the segment and their size.
            shared_->data = at;
            shared_->width = r.w;
            shared_->height = r.h;
            shared_->bytes_per_line = static_cast<int>(row);
            XShmPutImage(display_, window_, gc_, shared_, 0, 0, r.x, r.y,
                         static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), False);
            at += row * static_cast<std::size_t>(r.h);
        }
        lastPut_ = NextRequest(display_) - 1;
        return true;
    }

    ::Display* display_ = nullptr;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    void* pixels_ = nullptr;
    // The framebuffer last found unfit, not asked about again.
    SDL_Surface* refused_ = nullptr;
    void* refusedPixels_ = nullptr;
    // The shared segment, its image header and where the next present goes in it.
    XShmSegmentInfo segment_{};
    XImage* shared_ = nullptr;
    std::optional<StagingRing> ring_;
    unsigned long lastPut_ = 0;  // the request of the last present from the segment
};
#endif

}  // namespace

struct Display::Impl {
    WindowHandle window;
    bool windowed = true;
    Path path = Path::surface;
    bool vsync = false;
    RendererHandle renderer;
    TextureHandle texture;
    SDL_Surface* lastSurface = nullptr;  // the window surface we last cleared
    int lastW = 0, lastH = 0;
    std::vector<Pixel> frame = std::vector<Pixel>(static_cast<std::size_t>(kWidth) * kHeight);
    // The columns of each row of `frame` not yet on the framebuffer. Most of a frame is the
    // same as the last one, and converting and sending only what changed costs a fraction.
    struct Span {
        int from = 0;
        int to = 0;
        bool empty() const { return from >= to; }
    };
    std::vector<Span> dirty = std::vector<Span>(kHeight, Span{0, kWidth});
    void markDirty(std::size_t y, int from, int to) {
        Span& span = dirty[y];
        span =
            span.empty() ? Span{from, to} : Span{std::min(span.from, from), std::max(span.to, to)};
    }
    bool haveFrame = false;
    bool videoInit = false;
    std::vector<SDL_Rect> rects_;  // the last present's, kept for its room
    const char* way = "framebuffer";
    std::vector<bool> rowDiffers = std::vector<bool>(kHeight);  // within the rectangle at hand
#if defined(SDL_VIDEO_DRIVER_X11)
    X11Sender sender;
    // The window's X connection (null on another driver): the window lives as long as the
    // display, and the wait asks for the connection at every wake-up.
    ::Display* x11 = nullptr;
#endif

    ~Impl() {
        // The window and what draws on it go before the video part they belong to.
#if defined(SDL_VIDEO_DRIVER_X11)
        sender.reset();
#endif
        texture.reset();
        renderer.reset();
        window.reset();
        if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The largest whole factor that fits, never below 1 (a window is always 640 x 480).
    static int factorFor(int w, int h) {
        return std::max(1, std::min(w / kWidth, h / kHeight));
    }

    void makeRenderer() {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // A Wayland compositor never tears, and there SDL's vsync waits for the compositor's
        // frame callback, which may come later than the next step: presents go out without
        // waiting, and the compositor shows the newest at each refresh.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "wayland") == 0) vsync = false;
        Uint32 flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        renderer.reset(SDL_CreateRenderer(window.get(), -1, flags));
        if (!renderer) throw StartError(SDL_GetError());
        SDL_RenderSetLogicalSize(renderer.get(), kWidth, kHeight);
        SDL_RenderSetIntegerScale(renderer.get(), SDL_TRUE);
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB565,
                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight));
        if (!texture) throw StartError(SDL_GetError());
    }

    void showRenderer(bool upload) {
        way = "renderer";
        if (upload) SDL_UpdateTexture(texture.get(), nullptr, frame.data(), kWidth * sizeof(Pixel));
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
        const Uint64 start = SDL_GetPerformanceCounter();
        SDL_RenderPresent(renderer.get());
        if (!vsync) return;
        // The pace is the frame timer's: a screen slower than the steps (a 50 Hz monitor, a
        // compositor that holds frames back) must cost presents, never steps. Waiting for
        // it stops for the rest of the run; the compositor or the screen then shows the
        // newest frame at its own pace.
        const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) /
                          static_cast<double>(SDL_GetPerformanceFrequency());
        if (ms > kPresentBudgetMs) {
            SDL_RenderSetVSync(renderer.get(), 0);
            vsync = false;
        }
    }

    void showSurface(bool all) {
        SDL_Surface* s = SDL_GetWindowSurface(window.get());
        if (!s) return;
        bool fresh = s != lastSurface || s->w != lastW || s->h != lastH;
        if (fresh) {
            // A new or resized framebuffer: the margins around the picture are black.
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
            lastSurface = s;
            lastW = s->w;
            lastH = s->h;
        }
        if (fresh || all) std::fill(dirty.begin(), dirty.end(), Span{0, kWidth});
        int f = factorFor(s->w, s->h);
        int ox = std::max(0, (s->w - kWidth * f) / 2), oy = std::max(0, (s->h - kHeight * f) / 2);
        Uint32 fmt = s->format->format;
        bool xrgb = fmt == SDL_PIXELFORMAT_RGB888 || fmt == SDL_PIXELFORMAT_ARGB8888;
        if (xrgb && s->w >= kWidth * f && s->h >= kHeight * f) {
            if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
            auto* base = static_cast<std::uint8_t*>(s->pixels);
            std::vector<SDL_Rect>& rects = rects_;
            rects.clear();
            for (int y = 0; y < kHeight; ++y) {
                const Span span = dirty[static_cast<std::size_t>(y)];
                if (span.empty()) continue;
                dirty[static_cast<std::size_t>(y)] = Span{};
                const int n = span.to - span.from;
                auto* dst = reinterpret_cast<std::uint32_t*>(
                                base + static_cast<std::size_t>(oy + y * f) * s->pitch) +
                            ox + span.from * f;
                convertRow(&frame[static_cast<std::size_t>(y) * kWidth + span.from], dst, n, f);
                for (int k = 1; k < f; ++k) {
                    std::memcpy(base + static_cast<std::size_t>(oy + y * f + k) * s->pitch +
                                    (ox + span.from * f) * 4u,
                                dst, static_cast<std::size_t>(n) * f * 4u);
                }
                // Runs of rows changed in the same columns go out as one rectangle each.
                const SDL_Rect r{ox + span.from * f, oy + y * f, n * f, f};
                if (!rects.empty() && rects.back().y + rects.back().h == r.y &&
                    rects.back().x == r.x && rects.back().w == r.w) {
                    rects.back().h += f;
                } else {
                    rects.push_back(r);
                }
            }
            if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
            if (fresh) {
                way = "framebuffer";
                SDL_UpdateWindowSurface(window.get());
            } else if (!rects.empty()) {
#if defined(SDL_VIDEO_DRIVER_X11)
                if (sender.prepare(window.get(), s)) {
                    way = sender.send(rects) ? "shared memory" : "connection";
                    return;
                }
#endif
                way = "framebuffer";
                SDL_UpdateWindowSurfaceRects(window.get(), rects.data(),
                                             static_cast<int>(rects.size()));
            }
        } else {
            // Any other framebuffer format: let SDL convert and stretch (nearest).
            SurfaceHandle src(SDL_CreateRGBSurfaceWithFormatFrom(
                frame.data(), kWidth, kHeight, 16, kWidth * sizeof(Pixel), SDL_PIXELFORMAT_RGB565));
            if (src) {
                SDL_Rect to{ox, oy, kWidth * f, kHeight * f};
                if (f == 1) {
                    SDL_BlitSurface(src.get(), nullptr, s, &to);
                } else {
                    SDL_BlitScaled(src.get(), nullptr, s, &to);
                }
            }
            way = "framebuffer";
            SDL_UpdateWindowSurface(window.get());
        }
    }

    void show(bool upload) {
        if (!window || !haveFrame) return;
        if (path == Path::renderer) {
            showRenderer(upload);
        } else {
            // A re-present (an expose) sends the whole picture again.
            showSurface(!upload);
        }
    }
};

Display::Display() : impl_(std::make_unique<Impl>()) {}
Display::~Display() = default;

void Display::init(bool windowed, bool show) {
    Impl& d = *impl_;
    if (d.window) return;
    const char* choice = std::getenv("VARNOK_PRESENT");
    std::string pick = choice ? choice : "surface";
    d.path = pick.rfind("renderer", 0) == 0 ? Path::renderer : Path::surface;
    d.vsync = pick == "renderer-vsync";
    // The framebuffer path must stay a plain software framebuffer, not a hidden renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw StartError(SDL_GetError());
    d.videoInit = true;
    // With no display SDL falls back to its invisible offscreen driver, and the game would
    // run on unseen; that driver, like dummy, counts only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        throw StartError("No available video device (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
    d.windowed = windowed;
    Uint32 flags = SDL_WINDOW_BORDERLESS | (show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (windowed) {
        d.window.reset(SDL_CreateWindow("Varnok", 0, 0, kWidth, kHeight, flags));
        if (!d.window) throw StartError(SDL_GetError());
    } else {
        SDL_DisplayMode mode;
        bool fits =
            SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w >= kWidth && mode.h >= kHeight;
        if (fits) {
            // The window's own place and size also cover the screen, so that it fills it
            // where no window manager carries out the full-screen request (a bare X server).
            d.window.reset(SDL_CreateWindow("Varnok", 0, 0, mode.w, mode.h,
                                            flags | SDL_WINDOW_FULLSCREEN_DESKTOP));
        }
        if (!d.window) throw StartError("Display mode cannot be changed (640x480 16bit)");
        // The mouse does nothing over the full-screen picture, so its pointer is hidden
        // there (over this window only); a window keeps it, since the mouse drags it.
        SDL_ShowCursor(SDL_DISABLE);
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    d.x11 = x11Display(d.window.get());
#endif
    if (d.path == Path::renderer) {
        d.makeRenderer();
    } else if (!SDL_GetWindowSurface(d.window.get())) {
        // No framebuffer on this system: fall back to a renderer.
        d.path = Path::renderer;
        d.makeRenderer();
    }
    // The back surface starts black, and so does the screen.
    std::fill(d.frame.begin(), d.frame.end(), Pixel{0});
    d.haveFrame = true;
    if (show) this->show();
}

bool Display::initialized() const {
    return impl_->window != nullptr;
}

bool Display::canDraw() {
    if (!impl_->window) return false;
    // A window keeps its pixels when hidden or minimised, so the match goes on unseen. A
    // full screen that the player has switched away from counts as lost: the match waits.
    if (impl_->windowed) return true;
    Uint32 f = SDL_GetWindowFlags(impl_->window.get());
    return (f & SDL_WINDOW_INPUT_FOCUS) != 0 &&
           (f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

void Display::show() {
    if (!impl_->window) return;
    SDL_ShowWindow(impl_->window.get());
    SDL_RaiseWindow(impl_->window.get());
    // Without a window manager nobody hands the new window the keyboard; take it, as a
    // program's main window has it when it starts.
    SDL_SetWindowInputFocus(impl_->window.get());
    impl_->show(true);
}

void Display::present(const Pixel* src, const std::vector<Rect>* changed) {
    Impl& d = *impl_;
    if (!d.window) return;
    static const Rect whole{0, 0, kWidth, kHeight};
    const Rect* first = changed ? changed->data() : &whole;
    const Rect* last = changed ? first + changed->size() : &whole + 1;
    for (const Rect* r = first; r != last; ++r) {
        const int left = std::clamp(r->left, 0, kWidth), right = std::clamp(r->right, 0, kWidth);
        const int top = std::clamp(r->top, 0, kHeight);
        const int bottom = std::clamp(r->bottom, 0, kHeight);
        if (left >= right) continue;
        // Only the columns that differ in some row of the rectangle are sent, the same for
        // each of its rows, so that they still go out as one rectangle.
        int from = right, to = left;
        for (int y = top; y < bottom; ++y) {
            const Pixel* was = &d.frame[static_cast<std::size_t>(y) * kWidth];
            const Pixel* is = src + static_cast<std::size_t>(y) * kWidth;
            d.rowDiffers[static_cast<std::size_t>(y)] =
                std::memcmp(was + left, is + left, (right - left) * sizeof(Pixel)) != 0;
            if (!d.rowDiffers[static_cast<std::size_t>(y)]) continue;
            int a = left;
            while (a < from && was[a] == is[a]) ++a;
            if (a < from) from = a;
            int b = right;
            while (b > to && was[b - 1] == is[b - 1]) --b;
            if (b > to) to = b;
        }
        if (from >= to) continue;
        const std::size_t bytes = static_cast<std::size_t>(to - from) * sizeof(Pixel);
        for (int y = top; y < bottom; ++y) {
            if (!d.rowDiffers[static_cast<std::size_t>(y)]) continue;
            const std::size_t at = static_cast<std::size_t>(y) * kWidth + from;
            std::memcpy(&d.frame[at], src + at, bytes);
            d.markDirty(static_cast<std::size_t>(y), from, to);
        }
    }
    d.haveFrame = true;
    // Nothing of a hidden or minimised window can be seen; its changed rows wait, and the
    // expose that comes when it is shown again presents the whole frame.
    if (SDL_GetWindowFlags(d.window.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return;
    d.show(true);
}

void Display::represent() {
    impl_->show(false);
}

int Display::left() const {
    int x = 0, y = 0;
    if (impl_->window) SDL_GetWindowPosition(impl_->window.get(), &x, &y);
    return x;
}

int Display::top() const {
    int x = 0, y = 0;
    if (impl_->window) SDL_GetWindowPosition(impl_->window.get(), &x, &y);
    return y;
}

void Display::moveTo(int left, int top) {
    if (!impl_->window || !impl_->windowed) return;
    SDL_SetWindowPosition(impl_->window.get(), left, top);
}

int Display::screenWidth() const {
    SDL_DisplayMode m;
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? m.w : kWidth;
}

int Display::screenHeight() const {
    SDL_DisplayMode m;
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? m.h : kHeight;
}

bool Display::active() const {
    return impl_->window && (SDL_GetWindowFlags(impl_->window.get()) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

std::uint32_t Display::windowId() const {
    return impl_->window ? SDL_GetWindowID(impl_->window.get()) : 0;
}

int Display::connectionFd() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (impl_->x11) return ConnectionNumber(impl_->x11);
#endif
    return -1;
}

const char* Display::presentWay() const {
    return impl_->way;
}

bool Display::eventsBuffered() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (impl_->x11) return XEventsQueued(impl_->x11, QueuedAlready) > 0;
#endif
    return false;
}

}  // namespace varnok
