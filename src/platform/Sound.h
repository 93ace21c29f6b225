#pragma once
// The sound device and the wave list: sounds decoded from embedded WAVE bytes, played on
// mixer channels so that a new start never cuts off a copy still playing.

#include <cstddef>
#include <memory>

#include "match/Ports.h"

namespace varnok {

class SoundDevice {
  public:
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Opens the audio device at 22050 Hz; throws StartError with the library's message.
    void init();
    bool initialized() const { return ready_; }

  private:
    bool ready_ = false;
};

class SoundList : public SoundOut {
  public:
    explicit SoundList(const SoundDevice& device);
    ~SoundList() override;
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    // Loads sound i from RIFF WAVE bytes (after the device is initialised); throws StartError
    // with the reason when it cannot.
    void load(int i, const unsigned char* data, std::size_t size);
    void play(int i) override;
    // Silences our sounds while the window is not the active one.
    void setMuted(bool muted);
    bool muted() const;
    // How many copies (mixer channels) sound i has used at once, at most.
    int copies(int i) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    const SoundDevice& device_;
};

}  // namespace varnok
