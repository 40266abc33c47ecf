/*
 * Runs a 3×3 convolution and a separable Gaussian blur over rows of 4-byte pixels in integer fixed
 * point. The double weights are first turned into integer kernels with a right shift (quantise,
 * gaussianWeights). The row loops then read interior pixels by direct offsets and use clamped
 * (3×3) or mirrored (Gaussian) indices for the border columns and rows. Whole-image entry points
 * hand row ranges to parallelRows. The Gaussian makes a horizontal pass into a scratch image and
 * then a vertical pass out of it. Convolution3x3 and GaussianRows run the same loops over
 * RowWindow bands whose rows are kept elsewhere.
 */
#include "platform/codec/convolution.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/simd_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quilra {

namespace {

// Weights are scaled by 2^16 = 65536, so a sum shifted right by 16 divides it by the total weight
// of a normalised kernel.
constexpr int fixedShift = 16;

// Reallocates only on a size change or a null buffer, and leaves the pixels uninitialised, so each
// caller must write every pixel of the buffer.
void ensureSize(PixelImage& buffer, int width, int height)
{
    if (buffer.width() != width || buffer.height() != height || buffer.isNull())
        buffer = PixelImage::uninitialized(width, height);
}

QUILRA_ALWAYS_INLINE std::uint8_t clampShift(int sum, int shift)
{
    // Negative sums become 0 before the shift. With shift 16, a sum of 256·65536 shifts to 256 and
    // is then clamped to 255.
    sum = sum < 0 ? 0 : sum >> shift;
    return std::uint8_t(sum > 255 ? 255 : sum);
}

// ---- 3×3 ----

using Kernel3 = Convolution3x3::Kernel;

Kernel3 quantise(const std::array<double, 9>& weights)
{
    Kernel3 k{};
    double total = 0, magnitude = 0;
    for (double v : weights) {
        total += v;
        magnitude += std::fabs(v);
    }
    // Keep the largest possible sum (every tap at 255) inside an int.
    int shift = fixedShift;
    while (shift > 4 && magnitude * 255.0 * double(1 << shift) >= 2147483647.0 * 0.5)
        --shift;
    k.shift = shift;
    const double scale = double(1 << shift);
    int others = 0;
    for (int i = 0; i < 9; ++i) {
        if (i == 4)
            continue;
        k.w[i] = int(std::lround(weights[i] * scale));
        others += k.w[i];
    }
    // The centre takes whatever the rounded total leaves, so the integer weights sum exactly to
    // round(total·2^shift). Nine weights of 1/9 each round to 7282, and the centre gets 65536 −
    // 8·7282 = 7280.
    k.w[4] = int(std::lround(total * scale)) - others;
    // Only corner equality and edge-neighbour equality are checked; the centre is free. This flag
    // lets convolveRow add the four edge neighbours and the four corners before multiplying.
    k.symmetric = k.w[0] == k.w[2] && k.w[0] == k.w[6] && k.w[0] == k.w[8] && k.w[1] == k.w[3] &&
                  k.w[1] == k.w[5] && k.w[1] == k.w[7];
    return k;
}

// One output pixel with the edge rule, for the first and last columns.
QUILRA_ALWAYS_INLINE void convolveEdgePixel(const std::uint8_t* rows[3], int x, int width, const Kernel3& k, std::uint8_t* out)
{
    // Column indices clamp into [0, width − 1]. When width is 1, all three are 0. The caller
    // passes the row pointers already clamped.
    const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
    for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < 3; ++j)
                sum += k.w[r * 3 + j] * rows[r][xs[j] * 4 + c];
        }
        out[x * 4 + c] = clampShift(sum, k.shift);
    }
    // Alpha is copied unchanged from the centre row.
    out[x * 4 + 3] = rows[1][x * 4 + 3];
}

// The interior loops cover bytes [4, (width − 1)·4) with no bounds checks, which includes each
// pixel's alpha byte; the loop at the end puts alpha back. When width is 1 or 2 the interior range
// is empty and only the edge pixels are computed.
QUILRA_ALWAYS_INLINE void convolveRow(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, int width,
                 const Kernel3& k, std::uint8_t* out)
{
    const int begin = 4;
    const int end = (width - 1) * 4;
    const int shift = k.shift;
    if (k.symmetric) {
        const int wc = k.w[4], we = k.w[1], wk = k.w[0];
        // Zero corners (a plus-shaped kernel) skip the corner sum.
        if (wk == 0) {
            for (int i = begin; i < end; ++i) {
                const int e = up[i] + down[i] + mid[i - 4] + mid[i + 4];
                out[i] = clampShift(wc * mid[i] + we * e, shift);
            }
        } else {
            for (int i = begin; i < end; ++i) {
                const int e = up[i] + down[i] + mid[i - 4] + mid[i + 4];
                const int d = up[i - 4] + up[i + 4] + down[i - 4] + down[i + 4];
                out[i] = clampShift(wc * mid[i] + we * e + wk * d, shift);
            }
        }
    } else {
        const int* w = k.w;
        for (int i = begin; i < end; ++i) {
            const int sum = w[0] * up[i - 4] + w[1] * up[i] + w[2] * up[i + 4] + w[3] * mid[i - 4] +
                            w[4] * mid[i] + w[5] * mid[i + 4] + w[6] * down[i - 4] + w[7] * down[i] +
                            w[8] * down[i + 4];
            out[i] = clampShift(sum, shift);
        }
    }
    // Restores alpha for the interior pixels, which the loops above convolved along with the
    // colour channels.
    for (int x = 1; x < width - 1; ++x)
        out[x * 4 + 3] = mid[x * 4 + 3];
    const std::uint8_t* rows[3] = {up, mid, down};
    convolveEdgePixel(rows, 0, width, k, out);
    // When width is 1, column 0 is also the last column, so it is not computed twice.
    if (width > 1)
        convolveEdgePixel(rows, width - 1, width, k, out);
}

// ---- Gaussian ----

using Gaussian = GaussianRows::Kernel;

// Radii up to this one blur row by row without a full-size result buffer.
constexpr int maxBlurRadius = 16;

// σ = 2·radius/3, and the raw weights are normalised by the sum over both sides. For radius 1, σ =
// 2/3 and raw[1] = exp(−9/8) ≈ 0.3247, so the sum is ≈ 1.6493, w[1] = round(0.3247/1.6493·65536) =
// 12900, and w[0] = 65536 − 2·12900 = 39736.
Gaussian gaussianWeights(int radius)
{
    Gaussian g;
    g.radius = radius;
    const double sigma = 2.0 * radius / 3.0;
    std::vector<double> raw(radius + 1);
    double sum = 0;
    for (int i = 0; i <= radius; ++i) {
        raw[i] = std::exp(-double(i * i) / (2 * sigma * sigma));
        sum += i == 0 ? raw[i] : 2 * raw[i];
    }
    g.w.resize(radius + 1);
    int others = 0;
    for (int i = 1; i <= radius; ++i) {
        g.w[i] = int(std::lround(raw[i] / sum * (1 << fixedShift)));
        others += 2 * g.w[i];
    }
    // The centre takes the remainder, so the two-sided weights sum to exactly 65536. Every weight
    // is non-negative, so a blurred byte can never exceed 255 and no clamp is needed.
    g.w[0] = (1 << fixedShift) - others;
    return g;
}

// Reflects without repeating the edge pixel: −1 reads 1, and n reads n − 2. The clamp handles taps
// that still fall outside after one reflection when the radius reaches the row length. For
// example, with n = 2, p = −3 reflects to 3 and is clamped to 1.
QUILRA_ALWAYS_INLINE int mirror(int p, int n)
{
    if (p < 0)
        p = -p;
    else if (p >= n)
        p = 2 * n - p - 1;
    return std::clamp(p, 0, n - 1);
}

// The inner part of a row for the common radii, `bytes` long, reading up to 4 × radius bytes
// on either side of it; `in` and `out` never overlap (the row pass writes a scratch image).
QUILRA_ALWAYS_INLINE void blurSpanRadius2(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                          std::ptrdiff_t bytes, int w0, int w1, int w2)
{
    // The weights are non-negative and total 65536, so the shifted sum stays within 0..255 and the
    // uint8_t cast cannot wrap.
    for (std::ptrdiff_t i = 0; i < bytes; ++i)
        out[i] = std::uint8_t((w0 * in[i] + w1 * (in[i - 4] + in[i + 4]) + w2 * (in[i - 8] + in[i + 8])) >> fixedShift);
}

QUILRA_ALWAYS_INLINE void blurSpanRadius3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                          std::ptrdiff_t bytes, int w0, int w1, int w2, int w3)
{
    for (std::ptrdiff_t i = 0; i < bytes; ++i)
        out[i] = std::uint8_t((w0 * in[i] + w1 * (in[i - 4] + in[i + 4]) + w2 * (in[i - 8] + in[i + 8]) +
                               w3 * (in[i - 12] + in[i + 12])) >>
                              fixedShift);
}

QUILRA_ALWAYS_INLINE void blurRowHorizontal(const std::uint8_t* in, int width, const Gaussian& g, std::uint8_t* out)
{
    // All four channels are blurred, alpha included. The first r and last r pixels go through the
    // mirrored `edge` path. The span between them reads its taps directly because each tap lies
    // inside the row.
    const int r = g.radius;
    const int* w = g.w.data();
    const auto edge = [&](int x) {
        for (int c = 0; c < 4; ++c) {
            int sum = w[0] * in[x * 4 + c];
            for (int j = 1; j <= r; ++j)
                sum += w[j] * (in[mirror(x - j, width) * 4 + c] + in[mirror(x + j, width) * 4 + c]);
            out[x * 4 + c] = std::uint8_t(sum >> fixedShift);
        }
    };
    // A row no wider than 2·radius has no pixel whose taps all lie inside it. With radius 3, a
    // width of 6 goes entirely through `edge`, while a width of 7 has one interior pixel at x = 3.
    if (width <= 2 * r) {
        for (int x = 0; x < width; ++x)
            edge(x);
        return;
    }
    for (int x = 0; x < r; ++x)
        edge(x);
    const int begin = r * 4;
    const int end = (width - r) * 4;
    if (r == 2) {
        blurSpanRadius2(in + begin, out + begin, end - begin, w[0], w[1], w[2]);
    } else if (r == 3) {
        blurSpanRadius3(in + begin, out + begin, end - begin, w[0], w[1], w[2], w[3]);
    } else {
        for (int i = begin; i < end; ++i) {
            int sum = w[0] * in[i];
            for (int j = 1; j <= r; ++j)
                sum += w[j] * (in[i - 4 * j] + in[i + 4 * j]);
            out[i] = std::uint8_t(sum >> fixedShift);
        }
    }
    for (int x = width - r; x < width; ++x)
        edge(x);
}

// Each entry of `rows` is already mirrored by the caller, so this loop has no edge cases of its
// own. Radii 2 and 3 are unrolled; other radii run the general tap loop.
QUILRA_ALWAYS_INLINE void blurRowVertical(const std::uint8_t* const* rows, int bytes, const Gaussian& g, std::uint8_t* out)
{
    // rows[r + j] is the row at distance j (negative above).
    const int r = g.radius;
    const int* w = g.w.data();
    const std::uint8_t* c = rows[r];
    if (r == 2) {
        const std::uint8_t *a1 = rows[1], *b1 = rows[3], *a2 = rows[0], *b2 = rows[4];
        const int w0 = w[0], w1 = w[1], w2 = w[2];
        for (int i = 0; i < bytes; ++i)
            out[i] = std::uint8_t((w0 * c[i] + w1 * (a1[i] + b1[i]) + w2 * (a2[i] + b2[i])) >> fixedShift);
    } else if (r == 3) {
        const std::uint8_t *a1 = rows[2], *b1 = rows[4], *a2 = rows[1], *b2 = rows[5], *a3 = rows[0], *b3 = rows[6];
        const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
        for (int i = 0; i < bytes; ++i)
            out[i] = std::uint8_t(
                (w0 * c[i] + w1 * (a1[i] + b1[i]) + w2 * (a2[i] + b2[i]) + w3 * (a3[i] + b3[i])) >> fixedShift);
    } else {
        for (int i = 0; i < bytes; ++i) {
            int sum = w[0] * c[i];
            for (int j = 1; j <= r; ++j)
                sum += w[j] * (rows[r - j][i] + rows[r + j][i]);
            out[i] = std::uint8_t(sum >> fixedShift);
        }
    }
}

// Output rows are packed at width·4 bytes each from `out`, while input rows come through
// image.row(). The rows above and below are clamped at the top and bottom, as the columns are in
// convolveEdgePixel.
QUILRA_ALWAYS_INLINE void convolveRows(const PixelImage& image, const Kernel3& k, std::uint8_t* out, int begin,
                                       int end)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = begin; y < end; ++y)
        convolveRow(image.row(std::max(y - 1, 0)), image.row(y), image.row(std::min(y + 1, height - 1)), width, k,
                    out + std::ptrdiff_t(y) * width * 4);
}

QUILRA_ALWAYS_INLINE void blurRows(const PixelImage& image, const Gaussian& g, std::uint8_t* tmp, int begin, int end)
{
    for (int y = begin; y < end; ++y)
        blurRowHorizontal(image.row(y), image.width(), g, tmp + y * image.stride());
}

QUILRA_ALWAYS_INLINE void blurColumns(const std::uint8_t* tmp, int width, int height, const Gaussian& g,
                                      std::uint8_t* dst, int begin, int end)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    // The pointer table is allocated once per band and refilled for each output row, with mirrored
    // row indices. It has no size cap, so any radius works here.
    std::vector<const std::uint8_t*> rows(std::size_t(2 * g.radius + 1));
    for (int y = begin; y < end; ++y) {
        for (int j = -g.radius; j <= g.radius; ++j)
            rows[std::size_t(j + g.radius)] = tmp + mirror(y + j, height) * stride;
        blurRowVertical(rows.data(), int(stride), g, dst + y * stride);
    }
}

QUILRA_ALWAYS_INLINE void blurColumnRow(const std::uint8_t* tmp, int width, int height, const Gaussian& g, int y,
                                        std::uint8_t* out)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    // The fixed table holds 2·16 + 1 pointers, so this path is only for radius ≤ maxBlurRadius.
    // gaussianBlurRows checks that before calling it.
    const std::uint8_t* rows[2 * maxBlurRadius + 1];
    for (int j = -g.radius; j <= g.radius; ++j)
        rows[j + g.radius] = tmp + mirror(y + j, height) * stride;
    blurRowVertical(rows, int(stride), g, out);
}

QUILRA_DISPATCH(blurColumnRowFast, blurColumnRow,
                (const std::uint8_t* tmp, int width, int height, const Gaussian& g, int y, std::uint8_t* out),
                (tmp, width, height, g, y, out))
QUILRA_DISPATCH(convolveRowsFast, convolveRows,
                (const PixelImage& image, const Kernel3& k, std::uint8_t* out, int begin, int end),
                (image, k, out, begin, end))
QUILRA_DISPATCH(blurRowsFast, blurRows,
                (const PixelImage& image, const Gaussian& g, std::uint8_t* tmp, int begin, int end),
                (image, g, tmp, begin, end))
QUILRA_DISPATCH(blurColumnsFast, blurColumns,
                (const std::uint8_t* tmp, int width, int height, const Gaussian& g, std::uint8_t* dst, int begin,
                 int end),
                (tmp, width, height, g, dst, begin, end))

QUILRA_ALWAYS_INLINE void convolveWindow(RowWindow in, RowWindow out, int begin, int end, int width, int height,
                                         const Kernel3& k)
{
    // Same as convolveRows, but rows come through RowWindows. `in` must hold rows begin − 1 … end
    // clamped to the image, and `out` must hold rows begin … end − 1.
    for (int y = begin; y < end; ++y)
        convolveRow(in.row(std::max(y - 1, 0)), in.row(y), in.row(std::min(y + 1, height - 1)), width, k, out.row(y));
}

QUILRA_ALWAYS_INLINE void blurWindowHorizontal(RowWindow in, RowWindow out, int begin, int end, int width,
                                               const Gaussian& g)
{
    for (int y = begin; y < end; ++y)
        blurRowHorizontal(in.row(y), width, g, out.row(y));
}

QUILRA_ALWAYS_INLINE void blurWindowVertical(RowWindow rows, int y, int width, int height, const Gaussian& g,
                                             std::uint8_t* out)
{
    // Sized for maxBlurRadius. GaussianRows clamps its radius to that limit, so the taps always
    // fit.
    const std::uint8_t* taps[2 * maxBlurRadius + 1];
    for (int j = -g.radius; j <= g.radius; ++j)
        taps[j + g.radius] = rows.row(mirror(y + j, height));
    blurRowVertical(taps, width * 4, g, out);
}

QUILRA_DISPATCH(convolveWindowFast, convolveWindow,
                (RowWindow in, RowWindow out, int begin, int end, int width, int height, const Kernel3& k),
                (in, out, begin, end, width, height, k))
QUILRA_DISPATCH(blurWindowHorizontalFast, blurWindowHorizontal,
                (RowWindow in, RowWindow out, int begin, int end, int width, const Gaussian& g),
                (in, out, begin, end, width, g))
QUILRA_DISPATCH(blurWindowVerticalFast, blurWindowVertical,
                (RowWindow rows, int y, int width, int height, const Gaussian& g, std::uint8_t* out),
                (rows, y, width, height, g, out))

} // namespace

// The weights are quantised once here, and each rows() call reuses the kernel.
Convolution3x3::Convolution3x3(const std::array<double, 9>& weights) : _k(quantise(weights)) {}

void Convolution3x3::rows(RowWindow in, RowWindow out, int begin, int end, int width, int height) const
{
    convolveWindowFast(in, out, begin, end, width, height, _k);
}

// The radius is clamped into 1 … 16, so 0 acts as 1 and 40 as 16. This keeps the fixed tap tables
// in blurWindowVertical large enough.
GaussianRows::GaussianRows(int radius) : _g(gaussianWeights(std::clamp(radius, 1, maxBlurRadius))) {}

void GaussianRows::horizontal(RowWindow in, RowWindow out, int begin, int end, int width) const
{
    blurWindowHorizontalFast(in, out, begin, end, width, _g);
}

void GaussianRows::vertical(RowWindow rows, int y, int width, int height, std::uint8_t* out) const
{
    blurWindowVerticalFast(rows, y, width, height, _g, out);
}

void convolve3x3Into(const PixelImage& image, const std::array<double, 9>& weights, PixelImage& out)
{
    // A null input gives a null output rather than an error.
    if (image.isNull()) {
        out = {};
        return;
    }
    const int width = image.width();
    const int height = image.height();
    ensureSize(out, width, height);
    const Kernel3 k = quantise(weights);
    std::uint8_t* base = out.data();
    // Each band writes only its own output rows but reads rows y ± 1 of the input. For that reason
    // `out` must be a different image from `image`.
    parallelRows(height, [&](int begin, int end) { convolveRowsFast(image, k, base, begin, end); }, 16);
}

PixelImage convolve3x3(const PixelImage& image, const std::array<double, 9>& weights)
{
    PixelImage out;
    convolve3x3Into(image, weights, out);
    return out;
}

void gaussianBlurInto(const PixelImage& image, int radius, PixelImage& out, PixelImage& scratch)
{
    if (image.isNull()) {
        out = {};
        return;
    }
    // A radius of zero or less gives an exact copy. There is no upper limit here because
    // blurColumns sizes its table from the radius.
    if (radius <= 0) {
        out = image.copy();
        return;
    }
    const int width = image.width();
    const int height = image.height();
    ensureSize(out, width, height);
    ensureSize(scratch, width, height);
    const Gaussian g = gaussianWeights(radius);
    std::uint8_t* tmp = scratch.data();
    std::uint8_t* dst = out.data();
    parallelRows(height, [&](int begin, int end) { blurRowsFast(image, g, tmp, begin, end); }, 16);
    // The column pass reads scratch rows up to radius away, including rows of other bands. So it
    // is a second parallelRows call after the row pass rather than part of the same bands.
    parallelRows(height, [&](int begin, int end) { blurColumnsFast(tmp, width, height, g, dst, begin, end); }, 16);
}

void gaussianBlurRows(const PixelImage& image, int radius, PixelImage& scratch,
                      const std::function<void(int y, const std::uint8_t* blurred)>& consume)
{
    if (image.isNull())
        return;
    const int width = image.width();
    const int height = image.height();
    // Radii the fixed 33-pointer table cannot hold, and radii ≤ 0, go through the full-buffer
    // blur. The stored rows are then handed to `consume` band by band.
    if (radius <= 0 || radius > maxBlurRadius) {
        PixelImage out;
        gaussianBlurInto(image, radius, out, scratch);
        parallelRows(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                consume(y, out.row(y));
        }, 16);
        return;
    }
    ensureSize(scratch, width, height);
    const Gaussian g = gaussianWeights(radius);
    std::uint8_t* tmp = scratch.data();
    parallelRows(height, [&](int begin, int end) { blurRowsFast(image, g, tmp, begin, end); }, 16);
    parallelRows(height, [&](int begin, int end) {
        // Each band reuses one row buffer, so the pointer `consume` receives is overwritten by
        // that band's next row.
        std::vector<std::uint8_t> row(std::size_t(width) * 4);
        for (int y = begin; y < end; ++y) {
            blurColumnRowFast(tmp, width, height, g, y, row.data());
            consume(y, row.data());
        }
    }, 16);
}

PixelImage gaussianBlur(const PixelImage& image, int radius)
{
    // Fresh buffers are made on every call; the Into form reuses them instead.
    PixelImage out, scratch;
    gaussianBlurInto(image, radius, out, scratch);
    return out;
}

} // namespace quilra
