#pragma once
// Decoding the embedded BMP pictures into the view's RGB565 pictures.

#include <cstddef>
#include <string>

#include "view/PictureList.h"

namespace varnok {

// Decodes a BMP (4, 8 or 24 bits per pixel) into RGB565; false with a message on bad data.
bool decodeBmp(const unsigned char* data, std::size_t size, bool transparent, Rgb key, Picture& out,
               std::string& error);

// Decodes all eight embedded pictures with their looks into the list; false with a message
// naming the first picture that failed (those before it stay in the list).
bool loadPictures(PictureList& pictures, std::string& error);

}  // namespace varnok
