/*
 * Fills every byte of a new image with a value from 0 to 255 from a Mersenne Twister seeded with
 * seed.
 */
#include "support/random_pixels.h"

#include <random>

namespace quilra::test {

PixelImage randomPixels(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 255);
    PixelImage image(width, height);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.data()[i] = std::uint8_t(any(rng));
    return image;
}

} // namespace quilra::test
