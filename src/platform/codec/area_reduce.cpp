#include "platform/codec/area_reduce.h"

#include "platform/codec/simd_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quilra {

namespace {

// The weights of one result pixel sum to this. Source channels times their weights, summed,
// stay below 2^32; the second pass works on those sums brought down to 16 bits (8 of them
// below the point), in 64 bits.
constexpr std::uint32_t unit = 1u << 24;

// Rows between the first and the last are summed unweighted, this many at most at a time
// (255 × 256 fits in 16 bits), a multiple of the four summed in one go.
constexpr int innerRowsAtOnce = 256;

// sums = (or +=, after the start) weight × the sum of rows between a span's ends, for a span
// of too many rows to sum in one go.
QUILRA_ALWAYS_INLINE void weighInnerBody(std::uint32_t* __restrict sums, const std::uint16_t* __restrict inner,
                                         std::uint32_t weight, bool start, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = (start ? 0 : sums[i]) + weight * inner[i];
}
QUILRA_DISPATCH(weighInner, weighInnerBody,
                (std::uint32_t* __restrict sums, const std::uint16_t* __restrict inner, std::uint32_t weight,
                 bool start, std::ptrdiff_t n),
                (sums, inner, weight, start, n))

// The same with a span's first and last rows, each by its weight, in one pass, the result
// brought down by 16 bits (to 8 below the point).
QUILRA_ALWAYS_INLINE void weighSpanBody(std::uint32_t* __restrict sums, const std::uint8_t* __restrict first,
                                        const std::uint8_t* __restrict last, const std::uint16_t* __restrict inner,
                                        std::uint32_t firstWeight, std::uint32_t lastWeight, std::uint32_t innerWeight,
                                        bool start, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = ((start ? 0 : sums[i]) + firstWeight * first[i] + lastWeight * last[i] + innerWeight * inner[i]
                   + (1u << 15))
            >> 16;
}
QUILRA_DISPATCH(weighSpan, weighSpanBody,
                (std::uint32_t* __restrict sums, const std::uint8_t* __restrict first,
                 const std::uint8_t* __restrict last, const std::uint16_t* __restrict inner, std::uint32_t firstWeight,
                 std::uint32_t lastWeight, std::uint32_t innerWeight, bool start, std::ptrdiff_t n),
                (sums, first, last, inner, firstWeight, lastWeight, innerWeight, start, n))

// Four rows at a time (some of them maybe the zero row), added to `inner` or, at the start,
// put there: the sums are then written once for every four rows read.
QUILRA_ALWAYS_INLINE void countRowsBody(std::uint16_t* __restrict inner, const std::uint8_t* __restrict a,
                                        const std::uint8_t* __restrict b, const std::uint8_t* __restrict c,
                                        const std::uint8_t* __restrict d, bool start, std::ptrdiff_t n)
{
    if (start) {
        for (std::ptrdiff_t i = 0; i < n; ++i)
            inner[i] = std::uint16_t(a[i] + b[i] + c[i] + d[i]);
    } else {
        for (std::ptrdiff_t i = 0; i < n; ++i)
            inner[i] = std::uint16_t(inner[i] + a[i] + b[i] + c[i] + d[i]);
    }
}
QUILRA_DISPATCH(countRows, countRowsBody,
                (std::uint16_t* __restrict inner, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                 const std::uint8_t* __restrict c, const std::uint8_t* __restrict d, bool start, std::ptrdiff_t n),
                (inner, a, b, c, d, start, n))

using Lanes = std::uint32_t __attribute__((vector_size(16)));
using WideLanes = std::uint64_t __attribute__((vector_size(32)));

QUILRA_ALWAYS_INLINE Lanes pixelAt(const std::uint32_t* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One row of the result from `sums` (a row of pixels, four channels each, brought down to 8
// bits below the point): each pixel the weighed sum of the span of them it covers, rounded.
// `opaque` is cleared when a pixel's alpha sum was not that of opaque pixels only (or so
// nearly that it makes no difference): the row is then to be made by alpha.
QUILRA_ALWAYS_INLINE void acrossBody(const std::uint32_t* __restrict sums, const AreaReduce::Span* spans, int count,
                                     std::uint8_t* __restrict out, bool* opaque)
{
    constexpr std::uint64_t opaqueAlpha = std::uint64_t(255u << 8) << 24;
    bool all = true;
    for (int x = 0; x < count; ++x, out += 4) {
        const AreaReduce::Span& span = spans[x];
        const std::uint32_t* p = sums + std::ptrdiff_t(span.first) * 4;
        WideLanes acc = span.outer * __builtin_convertvector(pixelAt(p), WideLanes);
        if (span.count > 1)
            acc += span.last * __builtin_convertvector(pixelAt(p + 4 * (span.count - 1)), WideLanes);
        if (span.count > 2) {
            Lanes between = {0, 0, 0, 0};
            for (int j = 1; j < span.count - 1; ++j)
                between += pixelAt(p + 4 * j);
            acc += span.inner * __builtin_convertvector(between, WideLanes);
        }
        // Only opaque pixels give exactly this. (Over tens of thousands of pixels `between` can
        // wrap; alpha, the largest of an opaque pixel's channels, wraps first and then differs.)
        all &= acc[3] == opaqueAlpha;
        for (int c = 0; c < 4; ++c)
            out[c] = std::uint8_t((acc[c] + (1ull << 31)) >> 32);
    }
    *opaque = all;
}
QUILRA_DISPATCH(across, acrossBody,
                (const std::uint32_t* __restrict sums, const AreaReduce::Span* spans, int count,
                 std::uint8_t* __restrict out, bool* opaque),
                (sums, spans, count, out, opaque))

} // namespace

std::vector<AreaReduce::Span> AreaReduce::spans(int source, int size)
{
    std::vector<Span> out(static_cast<std::size_t>(size));
    const double scale = double(source) / size;
    for (int i = 0; i < size; ++i) {
        const double from = i * scale, to = i + 1 == size ? double(source) : (i + 1) * scale;
        Span& span = out[std::size_t(i)];
        span.first = std::min(int(from), source - 1);
        span.count = std::clamp(int(std::ceil(to)), span.first + 1, source) - span.first;
        // The first's weight rounded, those between rounded down; the last's what remains, so
        // that they sum to `unit` exactly and none is below its share by a whole step.
        const double width = to - from;
        span.inner = span.count > 2 ? std::uint32_t(unit / width) : 0;
        span.outer = span.count == 1
            ? unit
            : std::uint32_t(std::lround((std::min(to, span.first + 1.0) - from) / width * unit));
        span.last = span.count == 1 ? unit : unit - span.outer - std::uint32_t(span.count - 2) * span.inner;
    }
    return out;
}

AreaReduce::AreaReduce(int sourceWidth, int sourceHeight, int width, int height)
    : _sourceWidth(sourceWidth), _across(spans(sourceWidth, width)), _down(spans(sourceHeight, height))
{
}

// The weighted sums down the source rows that one row of the result covers, a channel at a
// time across the whole source width.
void AreaReduce::sumRows(const PixelImage& source, const Span& rows, Scratch& scratch) const
{
    const std::ptrdiff_t n = std::ptrdiff_t(_sourceWidth) * 4;
    std::uint32_t* sums = scratch.sums.data();
    std::uint16_t* inner = scratch.inner.data();
    // The rows between the ends, the last lot of them left in `inner`.
    bool start = true;
    for (int from = 1; from < rows.count - 1; from += innerRowsAtOnce) {
        if (from > 1) {
            weighInner(sums, inner, rows.inner, start, n);
            start = false;
        }
        const int to = std::min(rows.count - 1, from + innerRowsAtOnce);
        for (int j = from; j < to; j += 4) {
            const auto rowOr0 = [&](int k) { return k < to ? source.row(rows.first + k) : scratch.zero.data(); };
            countRows(inner, rowOr0(j), rowOr0(j + 1), rowOr0(j + 2), rowOr0(j + 3), j == from, n);
        }
    }
    // A span of one or two rows has none between (and `inner` counts for nothing).
    weighSpan(sums, source.row(rows.first), source.row(rows.first + rows.count - 1), inner, rows.outer,
              rows.count > 1 ? rows.last : 0, rows.count > 2 ? rows.inner : 0, start, n);
}

// As sumRows with each colour multiplied by its alpha, in floating point.
void AreaReduce::sumRowsByAlpha(const PixelImage& source, const Span& rows, std::vector<double>& sums) const
{
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int j = 0; j < rows.count; ++j) {
        const std::uint8_t* p = source.row(rows.first + j);
        const double w = double(rows.weight(j)) / unit;
        for (int x = 0; x < _sourceWidth; ++x, p += 4) {
            const double wa = w * p[3];
            double* s = &sums[std::size_t(x) * 4];
            s[0] += wa * p[0];
            s[1] += wa * p[1];
            s[2] += wa * p[2];
            s[3] += wa;
        }
    }
}

void AreaReduce::rows(const PixelImage& source, PixelImage& out, int begin, int end) const
{
    Scratch scratch;
    for (int y = begin; y < end; ++y)
        row(source, out, y, scratch);
}

void AreaReduce::row(const PixelImage& source, PixelImage& out, int y, Scratch& scratch) const
{
    std::vector<std::uint32_t>& sums = scratch.sums;
    if (sums.empty()) {
        sums.resize(std::size_t(_sourceWidth) * 4);
        scratch.inner.resize(sums.size());
        scratch.zero.assign(sums.size(), 0);
    }
    sumRows(source, _down[std::size_t(y)], scratch);
    std::uint8_t* o = out.row(y);
    bool opaque = true;
    across(sums.data(), _across.data(), width(), o, &opaque);
    if (opaque)
        return;
    // Some pixels are not opaque: their colours count by their alpha.
    std::vector<double>& wide = scratch.wide;
    wide.resize(sums.size());
    sumRowsByAlpha(source, _down[std::size_t(y)], wide);
    for (const Span& columns : _across) {
        const double* p = &wide[std::size_t(columns.first) * 4];
        double acc[4] = {0, 0, 0, 0};
        for (int j = 0; j < columns.count; ++j, p += 4) {
            const double w = double(columns.weight(j)) / unit;
            for (int c = 0; c < 4; ++c)
                acc[c] += w * p[c];
        }
        const auto level = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
        o[3] = level(acc[3]);
        for (int c = 0; c < 3; ++c)
            o[c] = acc[3] > 0 ? level(acc[c] / acc[3]) : 0;
        o += 4;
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

std::vector<PixelImage> reduceByArea(const PixelImage& image, const std::vector<QSize>& sizes)
{
    struct Target {
        AreaReduce reduce;
        PixelImage out;
        AreaReduce::Scratch scratch;
        int next = 0;
    };
    std::vector<Target> targets;
    targets.reserve(sizes.size());
    for (const QSize& size : sizes)
        targets.push_back({AreaReduce(image.width(), image.height(), size.width(), size.height()),
                           PixelImage::uninitialized(size.width(), size.height()),
                           {},
                           0});
    // Always the row of a result that ends highest in the image, so that the rows each one
    // reads were read for another a moment ago.
    for (;;) {
        Target* lowest = nullptr;
        int lowestEnd = 0;
        for (Target& t : targets) {
            if (t.next == t.reduce.height())
                continue;
            const AreaReduce::Span& rows = t.reduce._down[std::size_t(t.next)];
            if (!lowest || rows.first + rows.count < lowestEnd) {
                lowest = &t;
                lowestEnd = rows.first + rows.count;
            }
        }
        if (!lowest)
            break;
        lowest->reduce.row(image, lowest->out, lowest->next++, lowest->scratch);
    }
    std::vector<PixelImage> out;
    for (Target& t : targets)
        out.push_back(std::move(t.out));
    return out;
}

} // namespace quilra
