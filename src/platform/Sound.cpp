#include "platform/Sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <utility>
#include <vector>

#include "platform/Handles.h"
#include "platform/StartError.h"

namespace varnok {

SoundDevice::SoundDevice() = default;

SoundDevice::~SoundDevice() {
    if (ready_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SoundDevice::init() {
    if (ready_) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw StartError(SDL_GetError());
    // Shared use of the output; a short buffer keeps a shot's sound close to the shot. One
    // channel: every sound is mono and none is placed, and each buffer then costs half the
    // mixing. A device that wants stereo gets it (the mixer converts; nothing here counts).
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 512) != 0) {
        StartError error(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw error;
    }
    ready_ = true;
}

struct SoundList::Impl {
    std::vector<ChunkHandle> chunks;
    std::vector<int> copies;
    bool muted = false;

    ~Impl() {
        // Stop our channels before the chunks they play go away.
        if (!chunks.empty()) Mix_HaltChannel(-1);
    }
};

SoundList::SoundList(const SoundDevice& device)
    : impl_(std::make_unique<Impl>()), device_(device) {}

SoundList::~SoundList() = default;

void SoundList::load(int i, const unsigned char* data, std::size_t size) {
    if (i < 0 || i > 255) throw StartError("sound index out of range");
    if (!device_.initialized()) throw StartError("the sound device is not initialised");
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) throw StartError(SDL_GetError());
    ChunkHandle chunk(Mix_LoadWAV_RW(rw, 1));
    if (!chunk) throw StartError(Mix_GetError());
    Impl& d = *impl_;
    if (static_cast<std::size_t>(i) >= d.chunks.size()) {
        d.chunks.resize(i + 1);
        d.copies.resize(i + 1, 0);
    }
    if (d.chunks[i]) {
        for (int ch = 0, n = Mix_AllocateChannels(-1); ch < n; ++ch) {
            if (Mix_GetChunk(ch) == d.chunks[i].get()) Mix_HaltChannel(ch);
        }
    }
    d.chunks[i] = std::move(chunk);
}

void SoundList::play(int i) {
    Impl& d = *impl_;
    if (!device_.initialized() || i < 0 || static_cast<std::size_t>(i) >= d.chunks.size()) return;
    Mix_Chunk* chunk = d.chunks[i].get();
    if (!chunk) return;
    int n = Mix_AllocateChannels(-1);
    int channel = -1;
    for (int ch = 0; ch < n; ++ch) {
        if (!Mix_Playing(ch)) {
            channel = ch;
            break;
        }
    }
    if (channel < 0) {
        // Every copy is busy: add one rather than cut a sound off.
        if (Mix_AllocateChannels(n + 1) != n + 1) return;
        channel = n;
    }
    Mix_Volume(channel, d.muted ? 0 : MIX_MAX_VOLUME);
    if (Mix_PlayChannel(channel, chunk, 0) < 0) return;
    int playing = 0;
    for (int ch = 0, m = Mix_AllocateChannels(-1); ch < m; ++ch) {
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) ++playing;
    }
    if (playing > d.copies[i]) d.copies[i] = playing;
}

void SoundList::setMuted(bool muted) {
    impl_->muted = muted;
    if (device_.initialized()) Mix_Volume(-1, muted ? 0 : MIX_MAX_VOLUME);
}

bool SoundList::muted() const {
    return impl_->muted;
}

int SoundList::copies(int i) const {
    const Impl& d = *impl_;
    if (i < 0 || static_cast<std::size_t>(i) >= d.copies.size()) return 0;
    return d.copies[i];
}

}  // namespace varnok
