// Program entry: the application, the game and its start-up, then the event loop.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/StartError.h"

namespace {

// VARNOK_SEED=n seeds the generator with n, for tests and bug reports; else the clock.
std::uint64_t startSeed() {
    if (const char* s = std::getenv("VARNOK_SEED")) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(s, &end, 10);
        if (end != s && *end == '\0') return v;
    }
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

int main(int argc, char** argv) {
    varnok::Application app;
    try {
        app.init();
    } catch (const varnok::StartError& e) {
        app.showError(e.what());
        return 1;
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    varnok::Game game(app, std::move(words), startSeed());
    game.start();
    game.run();
    return game.exitStatus();
}
