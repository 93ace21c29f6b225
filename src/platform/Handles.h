#pragma once
// RAII handles for what platform holds of the system and the libraries: each one closes or
// frees its object exactly once, on every path. The library types are only declared here,
// so that code outside platform (the match log) may hold a descriptor without seeing SDL.

#include <memory>
#include <utility>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct Mix_Chunk;
struct _TTF_Font;

namespace varnok {

// A file descriptor. The destructor's close ignores its result; where that result matters
// (a file just written), release the descriptor and close it by hand.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Both ends of a pipe, as pipe2 makes them.
struct Pipe {
    Fd read;
    Fd write;
    // A new pipe with pipe2's flags; both ends closed (not open) when it cannot be made.
    static Pipe make(int flags);
};

struct LibraryDeleter {
    void operator()(SDL_Window* w) const;
    void operator()(SDL_Renderer* r) const;
    void operator()(SDL_Texture* t) const;
    void operator()(SDL_Surface* s) const;
    void operator()(Mix_Chunk* c) const;
    void operator()(_TTF_Font* f) const;
};

using WindowHandle = std::unique_ptr<SDL_Window, LibraryDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, LibraryDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, LibraryDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, LibraryDeleter>;
using ChunkHandle = std::unique_ptr<Mix_Chunk, LibraryDeleter>;
using FontHandle = std::unique_ptr<_TTF_Font, LibraryDeleter>;

}  // namespace varnok
