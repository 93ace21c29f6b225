// The least a game of this kind must cost: a 640 x 480 window whose surface is filled and
// presented every 19 ms, and nothing else. bench/measure_loop.sh runs it beside the game.
//
//   reference_loop [seconds N]

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    double seconds = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "seconds") == 0) seconds = std::atof(argv[i + 1]);
    }
    // A plain software framebuffer, as the game's: no hidden renderer behind the surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("%s", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Reference", 0, 0, 640, 480, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (!window) {
        SDL_Log("%s", SDL_GetError());
        return 1;
    }
    const std::uint64_t start = SDL_GetTicks64();
    std::uint64_t next = start;
    std::uint32_t frame = 0;
    bool running = true;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
        }
        const std::uint64_t now = SDL_GetTicks64();
        if (seconds > 0 && now - start >= seconds * 1000) break;
        if (now < next) {
            SDL_Delay(static_cast<std::uint32_t>(next - now));
            continue;
        }
        next += 19;
        if (SDL_Surface* s = SDL_GetWindowSurface(window)) {
            ++frame;
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, frame & 0xFF, 64, 128));
            SDL_UpdateWindowSurface(window);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
