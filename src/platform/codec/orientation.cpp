/*
 * Turns decoded RGBA pixels upright for an EXIF orientation by reading each output pixel from one
 * source offset: every case is a start offset plus a step per output column and a step per output
 * row. The copy walks 64 × 64 tiles, and bands of whole tile rows are handed to parallelRows.
 */
#include "platform/codec/orientation.h"

#include "platform/async/worker_pool.h"

namespace quilra {

PixelImage applyOrientation(const PixelImage& image, int orientation)
{
    // Orientation 1, any value outside 1..8 and a null image return the input itself, still
    // sharing its pixels.
    if (orientation < 2 || orientation > 8 || image.isNull())
        return image;
    const int sw = image.width();
    const int sh = image.height();
    const bool swap = orientationSwapsAxes(orientation);
    const int dw = swap ? sh : sw;
    const int dh = swap ? sw : sh;
    // Left uninitialised because the tile loops below write every output pixel.
    PixelImage out = PixelImage::uninitialized(dw, dh);
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.constData());
    auto* dst = reinterpret_cast<std::uint32_t*>(out.data());

    // Output pixel (x, y) reads source (x0 + x·dx + y·dy) in pixel offsets.
    std::ptrdiff_t start = 0, stepX = 1, stepY = sw;
    const std::ptrdiff_t last = sw - 1, bottom = std::ptrdiff_t(sh - 1) * sw;
    switch (orientation) {
    case 2: start = last; stepX = -1; stepY = sw; break;                 // mirrored
    case 3: start = bottom + last; stepX = -1; stepY = -sw; break;       // 180°
    case 4: start = bottom; stepX = 1; stepY = -sw; break;               // flipped
    case 5: start = 0; stepX = sw; stepY = 1; break;                     // transposed
    // For a 3 × 2 source, case 6 gives a 2 × 3 result with start 3, stepX −3, stepY 1: output (1,
    // 0) reads offset 0, the source's top-left, and output (0, 2) reads offset 5, its
    // bottom-right.
    case 6: start = bottom; stepX = -sw; stepY = 1; break;               // 90° clockwise
    case 7: start = bottom + last; stepX = -sw; stepY = -1; break;       // transversed
    case 8: start = last; stepX = sw; stepY = -1; break;                 // 90° counter-clockwise
    }
    // Tiles keep the reads of the transposing cases within a few cache lines.
    constexpr int tile = 64;
    // Each band covers whole tile rows, so no two workers write the same output row.
    parallelRows((dh + tile - 1) / tile, [&](int tb, int te) {
        for (int ty = tb * tile; ty < std::min(dh, te * tile); ty += tile) {
            const int yEnd = std::min(dh, ty + tile);
            for (int tx = 0; tx < dw; tx += tile) {
                const int xEnd = std::min(dw, tx + tile);
                for (int y = ty; y < yEnd; ++y) {
                    std::uint32_t* o = dst + std::ptrdiff_t(y) * dw;
                    const std::uint32_t* s = src + start + std::ptrdiff_t(y) * stepY;
                    for (int x = tx; x < xEnd; ++x)
                        o[x] = s[std::ptrdiff_t(x) * stepX];
                }
            }
        }
    }, 1);
    return out;
}

} // namespace quilra
