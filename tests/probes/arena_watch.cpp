// Reads the arenas of two screens many times faster than screenshots come, for the network
// duel checks: one thread a display grabs the 640x380 arena below the status bar (the window
// at the screen's top-left corner) and prints where the red tank, the blue tank and the
// shells are drawn, by their exact colours, with the time of the read.
//
//   arena_watch DISPLAY0 DISPLAY1 [PERIOD_MS]
//
// One line a read, until standard input closes:
//   INDEX SECONDS r X Y ... b X Y ... s X Y ...
// INDEX is 0 or 1 (which display), SECONDS the monotonic clock in the middle of the read, and
// each r, b or s token is followed by the centre of one group of pixels of that colour; the l
// token by digests of the status bar's places where the blue player's life and the red
// player's are written (a change of one is a change of that life).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int arenaTop = 100, width = 640, height = 380;
constexpr int cell = 8;
// Where the status bar writes the blue player's life and the red player's.
constexpr int lifeX = 198, blueLifeY = 74, redLifeY = 59, lifeW = 48, lifeH = 14;
// The hulls' and the shell's exact colours on a 24-bit screen.
constexpr unsigned long red = 0xB50010, blue = 0x0000FF, shell = 0xDEDBDE;

std::atomic<bool> stopping{false};
std::mutex outLock;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Blob {
    double x, y;
};

// Centres of the groups of pixels of `colour` whose 8 px cells touch; groups of fewer than
// `least` pixels are left out.
std::vector<Blob> blobs(const std::vector<std::uint32_t>& px, std::uint32_t colour, int least) {
    constexpr int cw = width / cell, ch = (height + cell - 1) / cell;
    std::vector<int> count(cw * ch, 0);
    std::vector<double> sx(cw * ch, 0), sy(cw * ch, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (px[static_cast<std::size_t>(y * width + x)] == colour) {
                const int c = y / cell * cw + x / cell;
                ++count[c];
                sx[c] += x;
                sy[c] += y + arenaTop;
            }
    std::vector<Blob> out;
    std::vector<bool> seen(cw * ch, false);
    for (int start = 0; start < cw * ch; ++start) {
        if (count[start] == 0 || seen[start]) continue;
        std::vector<int> stack{start};
        seen[start] = true;
        int n = 0;
        double x = 0, y = 0;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            n += count[c];
            x += sx[c];
            y += sy[c];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = c % cw + dx, cy = c / cw + dy;
                    if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) continue;
                    const int nb = cy * cw + cx;
                    if (count[nb] > 0 && !seen[nb]) {
                        seen[nb] = true;
                        stack.push_back(nb);
                    }
                }
        }
        if (n >= least) out.push_back({x / n, y / n});
    }
    return out;
}

void watch(int index, const char* name, int periodMs) {
    Display* d = XOpenDisplay(name);
    if (d == nullptr) {
        std::fprintf(stderr, "arena_watch: cannot open display %s\n", name);
        std::exit(2);
    }
    const Window root = DefaultRootWindow(d);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width * height));
    while (!stopping) {
        const double t0 = now();
        XImage* img = XGetImage(d, root, 0, arenaTop, width, height, AllPlanes, ZPixmap);
        const double t1 = now();
        if (img == nullptr) break;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                px[static_cast<std::size_t>(y * width + x)] =
                    static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        // FNV-1a over each life's pixels.
        std::uint32_t lives[2] = {2166136261u, 2166136261u};
        for (int k = 0; k < 2; ++k) {
            XImage* l = XGetImage(d, root, lifeX, k == 0 ? blueLifeY : redLifeY, lifeW, lifeH,
                                  AllPlanes, ZPixmap);
            if (!l) continue;
            for (int y = 0; y < lifeH; ++y)
                for (int x = 0; x < lifeW; ++x)
                    lives[k] =
                        (lives[k] ^ static_cast<std::uint32_t>(XGetPixel(l, x, y))) * 16777619u;
            XDestroyImage(l);
        }
        std::string line = std::to_string(index) + " " + std::to_string((t0 + t1) / 2);
        char buf[64];
        for (const auto& [tag, colour, least] :
             {std::tuple{'r', red, 20}, std::tuple{'b', blue, 20}, std::tuple{'s', shell, 3}}) {
            for (const Blob& b : blobs(px, static_cast<std::uint32_t>(colour), least)) {
                std::snprintf(buf, sizeof buf, " %c %.1f %.1f", tag, b.x, b.y);
                line += buf;
            }
        }
        line += " l " + std::to_string(lives[0]) + " " + std::to_string(lives[1]);
        {
            std::lock_guard<std::mutex> g(outLock);
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        const double spent = now() - t0;
        const double wait = periodMs / 1000.0 - spent;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    XCloseDisplay(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: arena_watch DISPLAY0 DISPLAY1 [PERIOD_MS]\n");
        return 2;
    }
    const int period = argc > 3 ? std::atoi(argv[3]) : 4;
    std::thread a(watch, 0, argv[1], period), b(watch, 1, argv[2], period);
    // Standard input's end is the signal to stop.
    char c;
    while (read(0, &c, 1) > 0) {
    }
    stopping = true;
    a.join();
    b.join();
    return 0;
}
