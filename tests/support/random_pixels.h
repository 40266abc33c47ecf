#pragma once

#include "platform/codec/pixel_image.h"

namespace quilra::test {

// Every byte of a width × height image, alpha too, drawn at random from a generator seeded
// with `seed`: the same image for the same seed.
PixelImage randomPixels(int width, int height, unsigned seed);

} // namespace quilra::test
