#pragma once

#include "platform/codec/pixel_image.h"

#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

namespace quilra {

// The one reduction rule of the background workers: only when maxEdge is below the longer
// edge L, each side becomes clamp(round(maxEdge × side / L), 1, maxEdge); otherwise (and for
// maxEdge ≤ 0) the size stays.
QSize reducedSize(QSize size, int maxEdge);

// Linear interpolation: output (x, y) samples the source at (x·fx, y·fy) with
// fx = source width / width, fy likewise, no half-pixel offset; the right and bottom
// neighbours are limited to the last column and row; all four channels; results truncated.
// A resize to the image's own size gives a copy.
PixelImage resizeLinear(const PixelImage& image, int width, int height);

// resizeLinear a band of rows at a time, for a source whose rows come in from the top.
class LinearResize {
public:
    // From a sourceWidth × sourceHeight image to width × height (all positive).
    LinearResize(int sourceWidth, int sourceHeight, int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    // How many rows of the result, from the top, need only the source's first `sourceRows`.
    int rowsReadyFrom(int sourceRows) const;
    // Rows [begin, end) of the result into `out` (of the result's size).
    void rows(const PixelImage& source, PixelImage& out, int begin, int end) const;
    // The two source rows that row `y` of the result reads (the same one at the bottom).
    std::pair<int, int> sourceRowsOf(int y) const;
    // Row `y` of the result into `out` (the result's width in pixels), from the source rows
    // sourceRowsOf(y) names.
    void row(const std::uint8_t* top, const std::uint8_t* bottom, int y, std::uint8_t* out) const;

private:
    int _sourceHeight, _width, _height;
    double _fy;
    std::vector<int> _left; // per output column: the byte offsets of its two source pixels
    std::vector<float> _frac;
};

} // namespace quilra
