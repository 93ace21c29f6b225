/*
 * Closes descriptors, makes pipes and passes each library object to its own free function, so that
 * the handles' owners never call these themselves.
 */
#include "platform/Handles.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <SDL2/SDL_ttf.h>
#include <unistd.h>

namespace varnok {

void Fd::reset(int fd) {
    // Resetting to the number already held must not close it, or the handle would keep a dead
    // descriptor.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

Pipe Pipe::make(int flags) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, flags) != 0) return {};
    return {Fd(ends[0]), Fd(ends[1])};
}

void LibraryDeleter::operator()(SDL_Window* w) const {
    SDL_DestroyWindow(w);
}
void LibraryDeleter::operator()(SDL_Renderer* r) const {
    SDL_DestroyRenderer(r);
}
void LibraryDeleter::operator()(SDL_Texture* t) const {
    SDL_DestroyTexture(t);
}
void LibraryDeleter::operator()(SDL_Surface* s) const {
    SDL_FreeSurface(s);
}
void LibraryDeleter::operator()(Mix_Chunk* c) const {
    Mix_FreeChunk(c);
}
void LibraryDeleter::operator()(_TTF_Font* f) const {
    TTF_CloseFont(f);
}

}  // namespace varnok
