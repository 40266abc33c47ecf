#include "platform/codec/area_reduce.h"

#include "platform/codec/simd_dispatch.h"

#include <algorithm>
#include <cmath>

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

// The same with a span's first and last rows, each by its weight, in one pass.
QUILRA_ALWAYS_INLINE void weighSpanBody(std::uint32_t* __restrict sums, const std::uint8_t* __restrict first,
                                        const std::uint8_t* __restrict last, const std::uint16_t* __restrict inner,
                                        std::uint32_t firstWeight, std::uint32_t lastWeight, std::uint32_t innerWeight,
                                        bool start, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = (start ? 0 : sums[i]) + firstWeight * first[i] + lastWeight * last[i] + innerWeight * inner[i];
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

// The sums brought down by 16 bits, and in `totals` their running totals along the row, a
// channel at a time (from zero; totals[i + 4] counts sums[0..i] of that channel). The totals
// wrap at 2^32: a difference of two is right for any stretch whose sum stays below. `opaque`
// tells whether every alpha sum is that of opaque pixels (or of pixels so nearly opaque that
// it makes no difference).
QUILRA_ALWAYS_INLINE void narrowBody(std::uint32_t* __restrict sums, std::uint32_t* __restrict totals, std::ptrdiff_t n,
                                     bool* opaque)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sums[i] = (sums[i] + (1u << 15)) >> 16;
    std::uint32_t running[4] = {0, 0, 0, 0};
    std::uint32_t seeThrough = 0;
    for (std::ptrdiff_t i = 0; i < n; i += 4) {
        for (int c = 0; c < 4; ++c) {
            totals[i + c] = running[c];
            running[c] += sums[i + c];
        }
        seeThrough |= sums[i + 3] ^ (255u << 8);
    }
    for (int c = 0; c < 4; ++c)
        totals[n + c] = running[c];
    *opaque = seeThrough == 0;
}
QUILRA_DISPATCH(narrow, narrowBody,
                (std::uint32_t* __restrict sums, std::uint32_t* __restrict totals, std::ptrdiff_t n, bool* opaque),
                (sums, totals, n, opaque))

// Stretches of pixels up to this long sum below 2^32 after narrow().
constexpr int longestTotalled = 65793;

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
    std::vector<std::uint32_t>& totals = scratch.totals;
    if (sums.empty()) {
        sums.resize(std::size_t(_sourceWidth) * 4);
        totals.resize(sums.size() + 4);
        scratch.inner.resize(sums.size());
        scratch.zero.assign(sums.size(), 0);
    }
    sumRows(source, _down[std::size_t(y)], scratch);
    std::uint8_t* o = out.row(y);
    bool opaque = false;
    narrow(sums.data(), totals.data(), std::ptrdiff_t(sums.size()), &opaque);
    if (opaque) {
        for (const Span& columns : _across) {
            const std::size_t first = std::size_t(columns.first) * 4;
            const std::size_t last = first + std::size_t(columns.count - 1) * 4;
            for (int c = 0; c < 4; ++c) {
                // The pixels between the first and the last (none for a span of one).
                std::uint64_t between = 0;
                if (columns.count <= longestTotalled) {
                    if (columns.count > 2)
                        between = totals[last + std::size_t(c)] - totals[first + 4 + std::size_t(c)];
                } else {
                    for (std::size_t i = first + 4; i < last; i += 4)
                        between += sums[i + std::size_t(c)];
                }
                std::uint64_t acc = std::uint64_t(columns.outer) * sums[first + std::size_t(c)] + columns.inner * between;
                if (columns.count > 1)
                    acc += std::uint64_t(columns.last) * sums[last + std::size_t(c)];
                o[c] = std::uint8_t((acc + (1ull << 31)) >> 32);
            }
            o += 4;
        }
        return;
    }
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
