/*
 * Hands out pictures by number and stores them, growing the list to the highest number set;
 * numbers skipped on the way hold empty pictures.
 */
#include "view/PictureList.h"

#include <cstddef>
#include <utility>

namespace varnok {

const Picture& PictureList::operator[](int i) const {
    static const Picture none;
    if (i < 0 || i >= count()) return none;
    return items_[static_cast<std::size_t>(i)];
}

void PictureList::set(int i, Picture pic) {
    if (i < 0) return;
    if (i >= count()) items_.resize(static_cast<std::size_t>(i) + 1);
    items_[static_cast<std::size_t>(i)] = std::move(pic);
}

}  // namespace varnok
