#pragma once
// The picture list: the game's pictures in RGB565, by number.

#include <vector>

#include "view/Pixels.h"

namespace varnok {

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
