#pragma once

#include <cstddef>
#include <optional>

namespace varnok {

// Places each present's pixels in a buffer that the display server reads later, on its own
// time: a new present never writes where one the server may not have read yet lies. The
// places run on through the buffer and start again at its beginning only once the server
// has read everything before (the caller waits for that when `take` says so): one present
// a lap of the buffer waits for the server's answer, the others none.
class StagingRing {
  public:
    explicit StagingRing(std::size_t capacity) : capacity_(capacity) {}

    struct Place {
        std::size_t offset;
        // The place starts the buffer again: everything sent before must have been read.
        bool afterWait;
    };

    // Room for `bytes`, or none where the whole buffer is too small.
    std::optional<Place> take(std::size_t bytes) {
        if (bytes > capacity_) return std::nullopt;
        bool wrap = head_ + bytes > capacity_;
        if (wrap) head_ = 0;
        Place place{head_, wrap};
        head_ += bytes;
        return place;
    }

  private:
    std::size_t capacity_;
    std::size_t head_ = 0;
};

}  // namespace varnok
