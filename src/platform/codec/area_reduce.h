#pragma once

#include "platform/codec/pixel_image.h"

#include <cstdint>
#include <vector>

namespace quilra {

// A reduction that averages: each pixel of the result is the mean of the source area it
// covers, the pixels on its edges counted by the share of them it covers, so that detail finer
// than a pixel of the result does not alias into it. Colours are weighted by their alpha (the
// colour of a transparent pixel counts for nothing); results rounded. Meant for reductions; a
// side that grows repeats its pixels.
class AreaReduce {
public:
    // From a sourceWidth × sourceHeight image to width × height (all positive).
    AreaReduce(int sourceWidth, int sourceHeight, int width, int height);

    int width() const { return _across.size(); }
    int height() const { return _down.size(); }
    // Rows [begin, end) of the result into `out` (of the result's size), from `source` (of the
    // source's size).
    void rows(const PixelImage& source, PixelImage& out, int begin, int end) const;

private:
    // What each result pixel along one side reads: `count` source pixels from `first`, with
    // the weights from `offset` in `weight`, in fixed point (they sum to 2^16).
    struct Axis {
        Axis(int source, int size);
        int size() const { return int(first.size()); }
        std::vector<int> first, count, offset;
        std::vector<std::uint32_t> weight;
    };

    void sumRows(const PixelImage& source, int y, std::vector<std::uint32_t>& sums) const;
    void sumRowsByAlpha(const PixelImage& source, int y, std::vector<std::uint64_t>& sums) const;

    int _sourceWidth;
    Axis _across, _down;
};

// `image` reduced to width × height by AreaReduce on this thread (a tile's decode runs beside
// others on its own worker already); `image` itself when that is its size.
PixelImage reduceByArea(const PixelImage& image, int width, int height);

} // namespace quilra
