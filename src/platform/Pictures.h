#pragma once
// Decoding the embedded BMP pictures into the view's RGB565 pictures.

#include <cstddef>

#include "view/PictureList.h"

namespace varnok {

// Decodes a BMP (4, 8 or 24 bits per pixel) into RGB565; throws StartError on bad data.
Picture decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key);

// Decodes all eight embedded pictures with their looks into the list; throws StartError
// naming the first picture that fails (those before it stay in the list).
void loadPictures(PictureList& pictures);

}  // namespace varnok
