#pragma once
// Loading the embedded pictures into the picture list.

#include <string>

#include "platform/PictureList.h"

namespace varnok {

// Decodes all eight embedded pictures with their transparency and key colours into pictures;
// false with a message naming the picture that failed.
bool loadPictures(PictureList& pictures, std::string& error);

}  // namespace varnok
