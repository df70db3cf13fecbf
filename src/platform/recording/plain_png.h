// A PNG of the screen written without a compression library: the image data in stored
// (uncompressed) deflate blocks, which every PNG reader takes. For builds without libpng (the
// web's); the pixels are the same as libpng's pictures, the files larger.
#pragma once

#include <string>

#include "machine/picture.h"

namespace dim {

// The bytes of a 640x200 PNG with a palette of the 16 colours the screen shows.
std::string plain_png(const Picture& screen);

}  // namespace dim
