#pragma once
// The picture list: pictures decoded from embedded BMP bytes and converted to RGB565.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Pixels.h"

namespace varnok {

// Decodes a BMP (4, 8 or 24 bits per pixel) into RGB565; false with a message on bad data.
bool decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key, Picture& out,
               std::string& error);

class PictureList {
  public:
    // Index out of range, or a picture not loaded, gives an empty picture (drawn as nothing).
    const Picture& operator[](int i) const;
    void set(int i, Picture pic);
    int count() const { return static_cast<int>(items_.size()); }

  private:
    std::vector<Picture> items_;
};

}  // namespace varnok
