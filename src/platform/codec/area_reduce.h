#pragma once

#include "platform/codec/pixel_image.h"

#include <QSize>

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

    int width() const { return int(_across.size()); }
    int height() const { return int(_down.size()); }
    // Rows [begin, end) of the result into `out` (of the result's size), from `source` (of the
    // source's size).
    void rows(const PixelImage& source, PixelImage& out, int begin, int end) const;

    // What each result pixel along one side reads: `count` source pixels from `first`, the
    // first and the last (partly covered) weighed by their share, those between by one weight,
    // in fixed point (they sum to 2^24). Equal weights let the pixels between be summed first.
    struct Span {
        int first, count;
        std::uint32_t outer, inner, last;
        std::uint32_t weight(int j) const { return j == 0 ? outer : j + 1 == count ? last : inner; }
    };

private:
    static std::vector<Span> spans(int source, int size);

    // Buffers one row of the result is made in, kept from row to row.
    struct Scratch {
        std::vector<std::uint32_t> sums;
        std::vector<std::uint16_t> inner;
        std::vector<std::uint8_t> zero; // a row of zeros
        std::vector<double> wide;
    };
    void row(const PixelImage& source, PixelImage& out, int y, Scratch& scratch) const;
    void sumRows(const PixelImage& source, const Span& rows, Scratch& scratch) const;
    void sumRowsByAlpha(const PixelImage& source, const Span& rows, std::vector<double>& sums) const;

    friend std::vector<PixelImage> reduceByArea(const PixelImage& image, const std::vector<QSize>& sizes);

    int _sourceWidth;
    std::vector<Span> _across, _down;
};

// `image` reduced to width × height by AreaReduce on this thread (a tile's decode runs beside
// others on its own worker already); `image` itself when that is its size.
PixelImage reduceByArea(const PixelImage& image, int width, int height);

// The same to each of `sizes` (all positive) at once: the reductions take their rows in turn
// down the image, so that each reads the source rows another has just read while they are
// still at hand.
std::vector<PixelImage> reduceByArea(const PixelImage& image, const std::vector<QSize>& sizes);

} // namespace quilra
