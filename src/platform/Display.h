#pragma once
// The display: a borderless 640 x 480 window at the screen's top-left, or desktop full
// screen with the picture scaled by a whole factor and centred on black.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "view/Pixels.h"

namespace varnok {

class Display {
  public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Opens the window (shown unless `show` is false); throws StartError when it cannot.
    void init(bool windowed, bool show);
    bool initialized() const;
    // Initialised and the match may be drawn on it now. A window always may, hidden or
    // minimised too; a full screen only while it is active (not switched away from).
    bool canDraw();
    void show();

    // A part of the picture: columns left .. right - 1 of rows top .. bottom - 1.
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    // Shows a 640 x 480 picture; keeps it for repainting. Only what differs from the last
    // picture is converted and sent. With `changed`, the picture outside those rectangles
    // is taken as the same as the last one's, unread.
    void present(const Pixel* pixels, const std::vector<Rect>* changed = nullptr);
    // Presents the last frame again (after an expose).
    void represent();

    int left() const;
    int top() const;
    // Both at once: one move, so that neither is read back from a place not yet reached.
    void moveTo(int left, int top);
    int screenWidth() const;
    int screenHeight() const;
    // The window has the keyboard focus.
    bool active() const;
    std::uint32_t windowId() const;
    // The display server connection's descriptor, readable when events come; -1 where the
    // video driver has none to give.
    int connectionFd() const;
    // Events the connection has read already but SDL has not yet taken, which leave the
    // descriptor quiet.
    bool eventsBuffered() const;
    // How the last present reached the window: "shared memory", "connection" (X11, each
    // pixel through the connection), "framebuffer" (SDL's window surface) or "renderer".
    const char* presentWay() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
