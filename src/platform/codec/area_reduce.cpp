#include "platform/codec/area_reduce.h"

#include "platform/codec/simd_dispatch.h"

#include <algorithm>
#include <cmath>

namespace quilra {

namespace {

// The weights of one result pixel sum to this. A source channel times its weight, summed,
// stays below 2^32; so does the second pass's, from sums brought down by 8 bits. (Sums by
// alpha take 64 bits.)
constexpr std::uint32_t unit = 1u << 16;
constexpr std::uint32_t opaqueSum = 255u * unit;

QUILRA_ALWAYS_INLINE void weighRowBody(std::uint32_t* __restrict sums, const std::uint8_t* __restrict row,
                                       std::uint32_t weight, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = weight * row[i];
}
QUILRA_DISPATCH(weighRow, weighRowBody,
                (std::uint32_t* __restrict sums, const std::uint8_t* __restrict row, std::uint32_t weight,
                 std::ptrdiff_t n),
                (sums, row, weight, n))

QUILRA_ALWAYS_INLINE void addRowBody(std::uint32_t* __restrict sums, const std::uint8_t* __restrict row,
                                     std::uint32_t weight, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] += weight * row[i];
}
QUILRA_DISPATCH(addRow, addRowBody,
                (std::uint32_t* __restrict sums, const std::uint8_t* __restrict row, std::uint32_t weight,
                 std::ptrdiff_t n),
                (sums, row, weight, n))

QUILRA_ALWAYS_INLINE void narrowBody(std::uint32_t* sums, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = (sums[i] + 128) >> 8;
}
QUILRA_DISPATCH(narrow, narrowBody, (std::uint32_t * sums, std::ptrdiff_t n), (sums, n))

// True when every alpha sum is that of opaque pixels only.
bool opaque(const std::vector<std::uint32_t>& sums)
{
    bool all = true;
    for (std::size_t i = 3; i < sums.size(); i += 4)
        all &= sums[i] == opaqueSum;
    return all;
}

} // namespace

AreaReduce::Axis::Axis(int source, int size)
    : first(std::size_t(size)), count(std::size_t(size)), offset(std::size_t(size))
{
    const double scale = double(source) / size;
    for (int i = 0; i < size; ++i) {
        const double from = i * scale, to = i + 1 == size ? double(source) : (i + 1) * scale;
        const int begin = std::min(int(from), source - 1);
        const int end = std::clamp(int(std::ceil(to)), begin + 1, source);
        first[std::size_t(i)] = begin;
        count[std::size_t(i)] = end - begin;
        offset[std::size_t(i)] = int(weight.size());
        // Rounded running totals, so that the weights sum to `unit` exactly.
        std::uint32_t done = 0;
        for (int j = begin; j < end; ++j) {
            const double covered = (std::min(to, j + 1.0) - from) / (to - from);
            const std::uint32_t total = j + 1 == end ? unit : std::min(unit, std::uint32_t(std::lround(covered * unit)));
            weight.push_back(total - done);
            done = total;
        }
    }
}

AreaReduce::AreaReduce(int sourceWidth, int sourceHeight, int width, int height)
    : _sourceWidth(sourceWidth), _across(sourceWidth, width), _down(sourceHeight, height)
{
}

// The weighted sums down the source rows that row `y` of the result covers, a channel at a
// time across the whole source width.
void AreaReduce::sumRows(const PixelImage& source, int y, std::vector<std::uint32_t>& sums) const
{
    const std::ptrdiff_t n = std::ptrdiff_t(_sourceWidth) * 4;
    const int first = _down.first[std::size_t(y)];
    const std::uint32_t* weights = &_down.weight[std::size_t(_down.offset[std::size_t(y)])];
    for (int j = 0; j < _down.count[std::size_t(y)]; ++j) {
        if (j == 0)
            weighRow(sums.data(), source.row(first), weights[j], n);
        else
            addRow(sums.data(), source.row(first + j), weights[j], n);
    }
}

// As sumRows with each colour multiplied by its alpha and the alpha by 255, so that all four
// sums are in one scale; wide enough for that.
void AreaReduce::sumRowsByAlpha(const PixelImage& source, int y, std::vector<std::uint64_t>& sums) const
{
    std::fill(sums.begin(), sums.end(), 0);
    const int first = _down.first[std::size_t(y)];
    const std::uint32_t* weights = &_down.weight[std::size_t(_down.offset[std::size_t(y)])];
    for (int j = 0; j < _down.count[std::size_t(y)]; ++j) {
        const std::uint8_t* p = source.row(first + j);
        const std::uint64_t w = weights[j];
        for (int x = 0; x < _sourceWidth; ++x, p += 4) {
            const std::uint64_t wa = w * p[3];
            std::uint64_t* s = &sums[std::size_t(x) * 4];
            s[0] += wa * p[0];
            s[1] += wa * p[1];
            s[2] += wa * p[2];
            s[3] += wa * 255;
        }
    }
}

void AreaReduce::rows(const PixelImage& source, PixelImage& out, int begin, int end) const
{
    constexpr std::uint32_t half = 1u << 23;
    std::vector<std::uint32_t> sums(std::size_t(_sourceWidth) * 4);
    std::vector<std::uint64_t> wide;
    for (int y = begin; y < end; ++y) {
        sumRows(source, y, sums);
        std::uint8_t* o = out.row(y);
        if (opaque(sums)) {
            narrow(sums.data(), std::ptrdiff_t(sums.size()));
            for (int x = 0; x < width(); ++x, o += 4) {
                const std::uint32_t* p = &sums[std::size_t(_across.first[std::size_t(x)]) * 4];
                const std::uint32_t* weights = &_across.weight[std::size_t(_across.offset[std::size_t(x)])];
                std::uint32_t acc[4] = {0, 0, 0, 0};
                for (int j = 0; j < _across.count[std::size_t(x)]; ++j, p += 4) {
                    for (int c = 0; c < 4; ++c)
                        acc[c] += weights[j] * p[c];
                }
                for (int c = 0; c < 4; ++c)
                    o[c] = std::uint8_t((acc[c] + half) >> 24);
            }
            continue;
        }
        // Some pixels are not opaque: their colours count by their alpha.
        wide.resize(sums.size());
        sumRowsByAlpha(source, y, wide);
        for (int x = 0; x < width(); ++x, o += 4) {
            const std::uint64_t* p = &wide[std::size_t(_across.first[std::size_t(x)]) * 4];
            const std::uint32_t* weights = &_across.weight[std::size_t(_across.offset[std::size_t(x)])];
            std::uint64_t acc[4] = {0, 0, 0, 0};
            for (int j = 0; j < _across.count[std::size_t(x)]; ++j, p += 4) {
                for (int c = 0; c < 4; ++c)
                    acc[c] += weights[j] * p[c];
            }
            // acc[3] is 255 × 255 × 2^32 for an opaque pixel.
            o[3] = std::uint8_t((acc[3] + (255ull << 31)) / (255ull << 32));
            for (int c = 0; c < 3; ++c)
                o[c] = acc[3] == 0 ? 0 : std::uint8_t(std::min<std::uint64_t>(255, (acc[c] * 255 + acc[3] / 2) / acc[3]));
        }
    }
}

PixelImage reduceByArea(const PixelImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    if (width == image.width() && height == image.height())
        return image;
    const AreaReduce reduce(image.width(), image.height(), width, height);
    PixelImage out = PixelImage::uninitialized(width, height);
    reduce.rows(image, out, 0, height);
    return out;
}

} // namespace quilra
