/*
 * Gives a slow, direct reference for area-averaged downscaling. Each output pixel is the weighted
 * average of the source pixels it covers, with weights from per-axis spans. Colour is weighted by
 * alpha, so transparent pixels add nothing to it, while alpha is the plain weighted average.
 */
#include "support/area_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilra::test {

namespace {

// The source pixels one output pixel covers: from `first`, each with its share.
struct Span {
    int first = 0;
    std::vector<double> share;
};

// Shares are fractions of one output pixel and sum to 1. For 5 source pixels into 2, scale is 2.5:
// output 0 gets pixels 0, 1, 2 with 0.4, 0.4, 0.2, and output 1 gets pixels 2, 3, 4 with 0.2, 0.4,
// 0.4.
std::vector<Span> spans(int source, int size)
{
    std::vector<Span> out(static_cast<std::size_t>(size));
    const double scale = double(source) / size;
    for (int i = 0; i < size; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        Span& span = out[std::size_t(i)];
        span.first = int(std::floor(from));
        // Capping at source keeps a rounded-up end from reaching past the last pixel.
        for (int j = span.first; j < std::min(int(std::ceil(to)), source); ++j)
            span.share.push_back((std::min(to, j + 1.0) - std::max(from, double(j))) / scale);
    }
    return out;
}

} // namespace

PixelImage areaAveraged(const PixelImage& image, int width, int height)
{
    const std::vector<Span> across = spans(image.width(), width), down = spans(image.height(), height);
    PixelImage out = PixelImage::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        const Span& rows = down[std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            const Span& columns = across[std::size_t(x)];
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t j = 0; j < rows.share.size(); ++j) {
                for (std::size_t i = 0; i < columns.share.size(); ++i) {
                    const std::uint8_t* p = image.pixel(columns.first + int(i), rows.first + int(j));
                    const double a = rows.share[j] * columns.share[i] * p[3];
                    sum[0] += a * p[0];
                    sum[1] += a * p[1];
                    sum[2] += a * p[2];
                    sum[3] += a;
                }
            }
            std::uint8_t* o = out.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                o[c] = sum[3] > 0 ? std::uint8_t(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L)) : 0;
            // The shares multiply to 1 over the area, so the summed alpha is already the average
            // alpha.
            o[3] = std::uint8_t(std::clamp(std::lround(sum[3]), 0L, 255L));
        }
    }
    return out;
}

} // namespace quilra::test
