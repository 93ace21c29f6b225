// A small program around the platform's window, keyboard and event loop, for end-to-end
// checks under Xvfb and for measuring what a present costs. It shows a fixed test pattern,
// prints the events it gets, and on exit prints the pace of its frame timer and its own cost.
//
//   display_probe [wnd] [seconds N] [quiet]
//
// Without `wnd` it uses the full-screen display. Esc ends it; so does `seconds N`.

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Loop.h"
#include "platform/Application.h"
#include "platform/Display.h"
#include "platform/KeyboardInput.h"
#include "view/BackSurface.h"
#include "view/Drag.h"

namespace {

using varnok::Pixel;

// Red takes the upper five bits, green the middle six and blue the lower five.
constexpr Pixel kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

// Quadrants red, green / blue, white; a white pixel at (0, 0) and a red one at (639, 479)
// mark the corners.
void drawPattern(varnok::BackSurface& s) {
    for (int y = 0; y < varnok::BackSurface::height; ++y) {
        Pixel* row = s.row(y);
        for (int x = 0; x < varnok::BackSurface::width; ++x) {
            bool right = x >= 320, bottom = y >= 240;
            row[x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    }
    // Set after the loop, which would overwrite them. Each differs from its own quadrant, so a
    // picture shifted by one pixel shows at the corner.
    s.row(0)[0] = kWhite;
    s.row(479)[639] = kRed;
}

// A green bar moves along rows 400..419 of the blue quadrant, so that frames differ.
void moveBar(varnok::BackSurface& s, int frame) {
    // The left edge runs from 0 to 299, so the 20 pixels of the bar end at 319 at most and stay in
    // the blue half. Each row is rewritten across that half, which also wipes out the last bar.
    int bar = frame % 300;
    for (int y = 400; y < 420; ++y) {
        Pixel* row = s.row(y);
        for (int x = 0; x < 320; ++x) row[x] = x >= bar && x < bar + 20 ? kGreen : kBlue;
    }
}

// Reads the peak resident size, not the present one. The kernel gives it in kB after the six
// characters of the label; 0 means the line wasn't found.
double rssMegabytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// User and system time of the whole process, all threads together.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    bool windowed = false, quiet = false;
    double seconds = 0;
    // The words may come in any order and unknown ones are passed over. A `seconds` with no number
    // after it leaves the limit at 0, which means no limit.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "wnd") == 0) windowed = true;
        if (std::strcmp(argv[i], "quiet") == 0) quiet = true;
        if (std::strcmp(argv[i], "seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[i + 1]);
    }
    // A pipe would otherwise get the output in large blocks; by lines, a script reading it sees
    // each event as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    varnok::Application app;
    std::string error;
    if (!app.init(error)) {
        app.showError(error);
        return 1;
    }
    varnok::Display display;
    if (!display.init(windowed, true, error)) {
        app.showError(error);
        return 1;
    }
    varnok::KeyboardInput input(display);
    auto surface = std::make_unique<varnok::BackSurface>();
    drawPattern(*surface);
    std::printf("window %u at %d %d screen %d %d\n", display.windowId(), display.left(),
                display.top(), display.screenWidth(), display.screenHeight());

    varnok::DragState drag;
    varnok::FrameTimer frameTimer;
    varnok::IntervalTimer computerTimer;
    computerTimer.interval = 0;
    varnok::LoopSource source;
    std::vector<std::uint64_t> tickTimes;
    // Room for 65536 steps, about 20 minutes at 19 ms each, so the list needn't grow and disturb
    // the timing before then.
    tickTimes.reserve(1 << 16);
    varnok::Controls held;
    double presentSeconds = 0;
    int frame = 0;
    // Both clocks start after the window is made, so setting up isn't counted in the cost.
    const std::uint64_t start = varnok::Application::ticks();
    const double cpuStart = cpuSeconds();

    frameTimer.onTimer = [&] {
        // The time is noted before anything can return early, so steps in which nothing can be
        // drawn still count towards the pace.
        std::uint64_t now = varnok::Application::ticks();
        tickTimes.push_back(now);
        if (seconds > 0 && now - start >= seconds * 1000) app.requestQuit();
        if (!display.canDraw()) return;
        // Each control by its place in the key table: player 1's five, then player 2's.
        const varnok::Controls controls = input.read();
        for (int n = 1; n <= 2; ++n) {
            for (std::size_t c = 0; c < varnok::controlCount; ++c) {
                const bool on = controls.player(n)[c];
                // Only changes are printed, against the state at the last drawn step. Player 2's
                // third control, c = 2, has place 5 * 1 + 2 = 7.
                if (on == held.player(n)[c]) continue;
                const auto place = static_cast<int>(varnok::controlCount * (n - 1) + c);
                if (!quiet) std::printf("state %d %d\n", place, on ? 1 : 0);
            }
        }
        held = controls;
        moveBar(*surface, frame++);
        // Only the present is measured; moving the bar is left out of its share.
        double c0 = cpuSeconds();
        display.present(surface->data());
        presentSeconds += cpuSeconds() - c0;
    };

    varnok::WindowHandlers h;
    h.endMatch = [&] {
        if (!quiet) std::printf("end match\n");
        app.requestQuit();
    };
    h.keyPress = [&](char key) {
        if (!quiet) std::printf("key %d\n", static_cast<unsigned char>(key));
    };
    h.mouseDown = [&](int button, int x, int y) {
        if (!quiet) std::printf("down %d %d %d\n", button, x, y);
        // Full screen has nothing to drag. In a window any button starts a drag, and the frame
        // timer is off until the button is let go.
        if (!windowed) return;
        drag.dragging = true;
        drag.dragX = x;
        drag.dragY = y;
        frameTimer.enabled = false;
    };
    // The window moves under the pointer, so the place within it is ignored and the pointer's
    // place on the screen is asked for. The point first pressed then stays under the pointer.
    h.mouseMove = [&](int, int) {
        if (!drag.dragging) return;
        int px = 0, py = 0, l = 0, t = 0;
        display.pointerOnScreen(px, py);
        varnok::dragTarget(px, py, drag.dragX, drag.dragY, display.screenWidth(),
                           display.screenHeight(), l, t);
        display.moveTo(l, t);
        if (!quiet) std::printf("moved %d %d\n", display.left(), display.top());
    };
    h.mouseUp = [&](int button, int x, int y) {
        if (!quiet) std::printf("up %d %d %d\n", button, x, y);
        drag.dragging = false;
        frameTimer.enabled = true;
    };
    h.expose = [&] {
        display.represent();
        if (!quiet) std::printf("expose\n");
    };
    h.activate = [&](bool active) {
        if (!quiet) std::printf("active %d\n", active ? 1 : 0);
    };

    app.watchWindow(&display);
    varnok::runLoop(app, h, frameTimer, computerTimer, source);
    // The display is destroyed before the application, being declared later, so the application is
    // told to let go of it first.
    app.watchWindow(nullptr);

    const double wall = (varnok::Application::ticks() - start) / 1000.0;
    const double cpu = cpuSeconds() - cpuStart;
    std::size_t within = 0, intervals = 0;
    std::uint64_t worst = 0;
    for (std::size_t i = 1; i < tickTimes.size(); ++i) {
        std::uint64_t d = tickTimes[i] - tickTimes[i - 1];
        worst = std::max(worst, d);
        ++intervals;
        // Counts intervals within 2 ms of 19, both ends included.
        if (d >= 17 && d <= 21) ++within;
    }
    // The pace is taken between the first and last step: 101 steps over 1900 ms are 100 intervals,
    // or 52.63 a second. With fewer than two steps the span is 0 and the rate is printed as 0.
    const double span =
        tickTimes.size() > 1 ? static_cast<double>(tickTimes.back() - tickTimes.front()) : 0.0;
    const char* path = std::getenv("VARNOK_PRESENT");
    std::printf(
        "stats present=%s mode=%s steps=%zu seconds=%.2f steps_per_s=%.2f within2ms_pct=%.2f "
        "worst_ms=%llu cpu_pct=%.2f present_cpu_pct=%.2f rss_mb=%.1f\n",
        path ? path : "surface", windowed ? "wnd" : "full", tickTimes.size(), wall,
        span > 0 ? 1000.0 * intervals / span : 0.0, intervals ? 100.0 * within / intervals : 0.0,
        static_cast<unsigned long long>(worst), wall > 0 ? 100.0 * cpu / wall : 0.0,
        wall > 0 ? 100.0 * presentSeconds / wall : 0.0, rssMegabytes());
    if (std::getenv("PROBE_HISTOGRAM")) {
        std::array<int, 64> hist{};
        for (std::size_t i = 1; i < tickTimes.size(); ++i) {
            // The last slot gathers all intervals of 63 ms or more, which keeps the index inside
            // the array.
            ++hist[std::min<std::uint64_t>(tickTimes[i] - tickTimes[i - 1], 63)];
        }
        for (int d = 0; d < 64; ++d) {
            if (hist[d]) std::printf("interval %d ms: %d\n", d, hist[d]);
        }
    }
    return 0;
}
