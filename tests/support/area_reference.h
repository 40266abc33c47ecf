#pragma once

#include "platform/codec/pixel_image.h"

namespace quilra::test {

// `image` reduced to width × height by plain area averaging in double precision: each pixel
// the mean of the source area it covers, partly covered pixels by their share, colours
// weighted by their alpha; rounded to the nearest level. Slow, and written only to check the
// program's reductions against.
PixelImage areaAveraged(const PixelImage& image, int width, int height);

} // namespace quilra::test
