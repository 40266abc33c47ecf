#pragma once

#include "platform/codec/pixel_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quilra {

// Some rows of an image, as a band worked on its own holds them: row(y) is the image's
// row y (4 × width bytes) for the rows the band has, wherever each is kept.
struct RowWindow {
    std::uint8_t* const* rows = nullptr; // rows[0] is row `first`
    int first = 0;

    std::uint8_t* row(int y) const { return rows[y - first]; }
};

// The 3 × 3 convolution below, row by row: output rows [begin, end) of an image `height`
// rows high from `in`, which holds every row they read (the edge rule is the image's).
class Convolution3x3 {
public:
    explicit Convolution3x3(const std::array<double, 9>& weights);
    void rows(RowWindow in, RowWindow out, int begin, int end, int width, int height) const;

    struct Kernel {
        int w[9];
        int shift;
        bool symmetric; // corners equal, edge neighbours equal
    };

private:
    Kernel _k;
};

// The Gaussian below, row by row: horizontal() blurs rows [begin, end) of `in` along the
// row into `out`; vertical() makes the blurred row y from the horizontal pass's rows
// y - radius … y + radius (mirrored at the image's edges), which `rows` holds.
class GaussianRows {
public:
    explicit GaussianRows(int radius); // 1 … 16
    int radius() const { return _g.radius; }
    void horizontal(RowWindow in, RowWindow out, int begin, int end, int width) const;
    void vertical(RowWindow rows, int y, int width, int height, std::uint8_t* out) const;

    struct Kernel {
        std::vector<int> w; // w[0] centre, w[j] at distance j
        int radius = 0;
    };

private:
    Kernel _g;
};

// 3×3 convolution of red, green and blue: the weighted sum over the neighbourhood of the
// input (weights in rows from top to bottom, each left to right), neighbours beyond the
// border taking the nearest edge pixel, clamped to 0..255 and truncated. Alpha is kept.
// Weights act in fixed point and the centre weight takes what the rounded total leaves, so
// a kernel that sums to 1 leaves a flat area exactly as it was.
PixelImage convolve3x3(const PixelImage& image, const std::array<double, 9>& weights);
// The same into `out`, which is resized to the image when it differs (a reusable buffer).
void convolve3x3Into(const PixelImage& image, const std::array<double, 9>& weights, PixelImage& out);

// Separable Gaussian of 2·radius + 1 weights exp(-i²/2σ²), σ = 2·radius/3, normalised:
// along rows into a copy, then along columns back, all four channels, results truncated.
// Positions beyond an edge are mirrored: -k reads k, n - 1 + k reads n - k. The weights
// act in fixed point summing exactly to one, so a flat area stays flat.
PixelImage gaussianBlur(const PixelImage& image, int radius);
// The same into `out`, with `scratch` holding the row pass (both reusable buffers).
void gaussianBlurInto(const PixelImage& image, int radius, PixelImage& out, PixelImage& scratch);
// The same blur handed over row by row instead of stored: `consume(y, row)` gets each
// blurred row (4 × width bytes, valid only during the call), from several threads at once,
// each row once. `scratch` holds the row pass; the image is not read after the row pass, so
// `consume` may write the image's own row y.
void gaussianBlurRows(const PixelImage& image, int radius, PixelImage& scratch,
                      const std::function<void(int y, const std::uint8_t* blurred)>& consume);

} // namespace quilra
