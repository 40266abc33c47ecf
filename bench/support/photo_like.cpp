/*
 * Builds a photo-like RGBA image from gradients, two sine waves and per-pixel grain, filling row
 * ranges in parallel, and encodes it as JPEG. Every photoLikeJpeg call generates and encodes anew,
 * with nothing kept.
 */
#include "support/photo_like.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/jpeg_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quilra::bench {

PixelImage photoLikeImage(int width, int height)
{
    PixelImage image = PixelImage::uninitialized(width, height);
    std::uint8_t* const pixels = image.data();
    const std::ptrdiff_t stride = image.stride();
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = pixels + y * stride;
            // The grain generator is reseeded from y on every row, so a row's pixels do not depend
            // on which range or thread fills it.
            std::uint32_t seed = 0x9E3779B9u ^ static_cast<std::uint32_t>(y * 2654435761u);
            const double fy = double(y) / height;
            for (int x = 0; x < width; ++x) {
                const double fx = double(x) / width;
                // Sky-to-ground light, a few soft shapes, and texture-like grain.
                seed = seed * 1664525u + 1013904223u;
                // seed >> 24 is 0..255, giving grain between -22.95 and 22.95.
                const double grain = (double(seed >> 24) - 127.5) * 0.18;
                const double wave = 18 * std::sin(fx * 37 + fy * 11) + 12 * std::sin(fx * 5.3 - fy * 23);
                // Values can leave 0..255 (wave alone reaches ±30), hence the clamps below.
                const double r = 70 + 120 * (1 - fy) + 40 * fx + wave + grain;
                const double g = 90 + 80 * std::sin(fy * 3.1) + 30 * fx + 0.7 * wave + grain;
                const double b = 60 + 150 * (1 - fy) * (1 - fx) + 0.5 * wave + grain;
                std::uint8_t* p = row + std::ptrdiff_t(x) * 4;
                p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
                p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
                p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
                p[3] = 255;
            }
        }
    });
    return image;
}

QByteArray photoLikeJpeg(int width, int height, int quality)
{
    return encodeJpeg(photoLikeImage(width, height), quality);
}

} // namespace quilra::bench
