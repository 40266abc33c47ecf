/*
 * Applies a 20-coefficient colour matrix to premultiplied ARGB32 pixels. Each row of five gives
 * red, green, blue or alpha as four factors on the unpremultiplied levels plus an offset; the
 * result is clamped, rounded and premultiplied by the new alpha. apply sizes the target to the
 * clipped area and splits its rows over parallelRows, and applyRows filters a caller-chosen row
 * range into caller memory. Both go through _filterRows, which hands each row to filterRow.
 * filterRow takes an AVX2 path for alpha-keeping matrices when the CPU has it, else the SSE2 or
 * scalar baseline chosen at compile time.
 */
#include "domain/color_matrix_filter.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/simd_dispatch.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QUILRA_HAS_AVX2_VARIANT
#include <immintrin.h>
#endif

namespace quilra {

namespace {

// scale[a] is 255/a, the factor that unpremultiplies a colour of alpha a (5 for a = 51). scale[0]
// is 0, so fully transparent pixels come out with zero colour instead of dividing by zero.
struct UnpremultiplyTable {
    float scale[256];
    UnpremultiplyTable()
    {
        scale[0] = 0.0f;
        for (int a = 1; a < 256; ++a)
            scale[a] = 255.0f / static_cast<float>(a);
    }
};

const UnpremultiplyTable& unpremultiply()
{
    // Built once on first use; function-local static initialisation is thread-safe, which matters
    // because rows are filtered on worker threads.
    static const UnpremultiplyTable table;
    return table;
}

#if !defined(__SSE2__)
// Clamps to the level range, then adds 0.5 so the truncating cast rounds: 254.6 gives 255 and -3
// gives 0.
inline std::uint32_t toLevel(float v)
{
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// c·a/255 rounded to nearest without a division: c = 100, a = 128 gives t = 12928, then (12928 +
// 50) >> 8 = 50; c = a = 255 gives exactly 255.
inline std::uint32_t premultiplied(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}
#endif

// One row of 0xAARRGGBB premultiplied pixels through the matrix `m`.
void filterRowBaseline(const float* m, const float* scale, const std::uint32_t* in, std::uint32_t* out, int width)
{
#if defined(__SSE2__)
    // Lanes in memory order: blue, green, red, alpha. Column k holds what input channel k
    // contributes to each output lane.
    const __m128 fromR = _mm_set_ps(m[15], m[0], m[5], m[10]);
    const __m128 fromG = _mm_set_ps(m[16], m[1], m[6], m[11]);
    const __m128 fromB = _mm_set_ps(m[17], m[2], m[7], m[12]);
    const __m128 fromA = _mm_set_ps(m[18], m[3], m[8], m[13]);
    const __m128 offset = _mm_set_ps(m[19], m[4], m[9], m[14]);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i zeroI = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    // Selects 16-bit lane 3, where alpha lies once a pixel is unpacked, so alpha is kept as
    // computed and not premultiplied by itself.
    const __m128i alphaLane = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);

    // Four pixels at a time, one channel per register.
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i round32 = _mm_set1_epi32(128);
    const __m128 full = _mm_set1_ps(255.0f);
    // Each coefficient is broadcast to four lanes for the block loop, where one register holds one
    // channel of four pixels.
    const __m128 k[20] = {
        _mm_set1_ps(m[0]),  _mm_set1_ps(m[1]),  _mm_set1_ps(m[2]),  _mm_set1_ps(m[3]),  _mm_set1_ps(m[4]),
        _mm_set1_ps(m[5]),  _mm_set1_ps(m[6]),  _mm_set1_ps(m[7]),  _mm_set1_ps(m[8]),  _mm_set1_ps(m[9]),
        _mm_set1_ps(m[10]), _mm_set1_ps(m[11]), _mm_set1_ps(m[12]), _mm_set1_ps(m[13]), _mm_set1_ps(m[14]),
        _mm_set1_ps(m[15]), _mm_set1_ps(m[16]), _mm_set1_ps(m[17]), _mm_set1_ps(m[18]), _mm_set1_ps(m[19]),
    };
    // The output row starting at m[i]: factors k[i] to k[i + 3] for r, g, b, a and offset k[i +
    // 4], clamped to 0..255 and rounded as toLevel does it.
    const auto row = [&](int i, __m128 r, __m128 g, __m128 b, __m128 a) {
        __m128 o = _mm_add_ps(_mm_mul_ps(k[i], r), k[i + 4]);
        o = _mm_add_ps(o, _mm_mul_ps(k[i + 1], g));
        o = _mm_add_ps(o, _mm_mul_ps(k[i + 2], b));
        o = _mm_add_ps(o, _mm_mul_ps(k[i + 3], a));
        return _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(o, zero), top), half));
    };
    const auto premultiply = [&](__m128i c, __m128i a) {
        // Both below 2^16 in 32-bit lanes, so the 16-bit multiply gives the full product.
        const __m128i t = _mm_add_epi32(_mm_mullo_epi16(c, a), round32);
        return _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
    };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128 a = _mm_cvtepi32_ps(_mm_srli_epi32(p, 24));
        // 255/a, the same value the table holds, masked to 0 where a is 0, since that division
        // gives infinity.
        const __m128 s = _mm_and_ps(_mm_div_ps(full, a), _mm_cmpgt_ps(a, zero));
        const __m128 r = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), low)), s);
        const __m128 g = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), low)), s);
        const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(p, low)), s);
        // Alpha comes first because each colour is premultiplied by the new alpha.
        const __m128i A = row(15, r, g, b, a);
        const __m128i R = premultiply(row(0, r, g, b, a), A);
        const __m128i G = premultiply(row(5, r, g, b, a), A);
        const __m128i B = premultiply(row(10, r, g, b, a), A);
        // Every level lies within 0..255, so the shifts and ORs rebuild 0xAARRGGBB without
        // overlap.
        const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(A, 24), _mm_slli_epi32(R, 16)),
                                            _mm_or_si128(_mm_slli_epi32(G, 8), B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
    }
    // The fewer than four remaining pixels, one per pass, with one channel per lane.
    for (; x < width; ++x) {
        const std::uint32_t p = in[x];
        const float s = scale[p >> 24];
        __m128i v = _mm_cvtsi32_si128(static_cast<int>(p));
        // Widens the four bytes to 32-bit lanes in memory order: blue, green, red, alpha.
        v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zeroI), zeroI);
        const __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set_ps(1.0f, s, s, s));
        // Each shuffle broadcasts one input channel to multiply its column: 0x00 blue, 0x55 green,
        // 0xAA red, 0xFF alpha.
        __m128 o = _mm_add_ps(_mm_mul_ps(fromB, _mm_shuffle_ps(c, c, 0x00)), offset);
        o = _mm_add_ps(o, _mm_mul_ps(fromG, _mm_shuffle_ps(c, c, 0x55)));
        o = _mm_add_ps(o, _mm_mul_ps(fromR, _mm_shuffle_ps(c, c, 0xAA)));
        o = _mm_add_ps(o, _mm_mul_ps(fromA, _mm_shuffle_ps(c, c, 0xFF)));
        o = _mm_add_ps(_mm_min_ps(_mm_max_ps(o, zero), top), half);
        const __m128i levels = _mm_cvttps_epi32(o);
        // Premultiply by the new alpha: (c·a + 128 + ((c·a + 128) >> 8)) >> 8, exact for a = 255.
        const __m128i c16 = _mm_packs_epi32(levels, levels);
        // Copies alpha, in 16-bit lane 3, to the low four lanes so that each colour is multiplied
        // by it.
        const __m128i a16 = _mm_shufflelo_epi16(c16, 0xFF);
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(c16, a16), round);
        t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        t = _mm_or_si128(_mm_andnot_si128(alphaLane, t), _mm_and_si128(alphaLane, c16));
        out[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(t, t)));
    }
#else
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = in[x];
        const std::uint32_t a = p >> 24;
        const float s = scale[a];
        const float r = static_cast<float>((p >> 16) & 0xff) * s;
        const float g = static_cast<float>((p >> 8) & 0xff) * s;
        const float b = static_cast<float>(p & 0xff) * s;
        const float af = static_cast<float>(a);
        const std::uint32_t R = toLevel(m[0] * r + m[1] * g + m[2] * b + m[3] * af + m[4]);
        const std::uint32_t G = toLevel(m[5] * r + m[6] * g + m[7] * b + m[8] * af + m[9]);
        const std::uint32_t B = toLevel(m[10] * r + m[11] * g + m[12] * b + m[13] * af + m[14]);
        const std::uint32_t A = toLevel(m[15] * r + m[16] * g + m[17] * b + m[18] * af + m[19]);
        out[x] = (A << 24) | (premultiplied(R, A) << 16) | (premultiplied(G, A) << 8) | premultiplied(B, A);
    }
#endif
}

// True when the matrix leaves alpha as it is, as every adjustment's matrix does.
bool keepsAlpha(const float* m)
{
    return m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
}

#if QUILRA_HAS_AVX2_VARIANT
// One matrix row (its four factors, then its offset, from `k`) over eight opaque pixels,
// clamped and rounded to levels as the baseline does it.
QUILRA_TARGET_AVX2 QUILRA_ALWAYS_INLINE __m256i opaqueLevels(const __m256* k, __m256 r, __m256 g, __m256 b)
{
    __m256 o = _mm256_add_ps(_mm256_mul_ps(k[0], r), k[4]);
    o = _mm256_add_ps(o, _mm256_mul_ps(k[1], g));
    o = _mm256_add_ps(o, _mm256_mul_ps(k[2], b));
    // These pixels all have alpha 255, so the alpha factor is applied to 255.
    o = _mm256_add_ps(o, _mm256_mul_ps(k[3], _mm256_set1_ps(255.0f)));
    o = _mm256_min_ps(_mm256_max_ps(o, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(o, _mm256_set1_ps(0.5f)));
}

// filterRowBaseline for a matrix that keeps alpha, eight pixels at a time where all eight are
// opaque: their unpremultiplying scale is exactly 1 and their new alpha exactly 255, which
// premultiplying leaves as it is, so each colour is the baseline's same sum of products,
// without the division and the premultiplying. Other blocks and the tail go the baseline way.
QUILRA_TARGET_AVX2 void filterOpaqueRowAvx2(const float* m, const float* scale, const std::uint32_t* in,
                                            std::uint32_t* out, int width)
{
    const __m256i low = _mm256_set1_epi32(0xff);
    // Mask of the alpha byte; ORed in below, it also writes alpha 255.
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    // Only the red, green and blue rows are loaded, since alpha is kept.
    __m256 k[15];
    for (int i = 0; i < 15; ++i)
        k[i] = _mm256_set1_ps(m[i]);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        // movemask gives -1 only when all 32 bytes compare equal, that is when all eight pixels
        // have alpha 255; any other block takes the baseline.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(p, opaque), opaque)) != -1) {
            filterRowBaseline(m, scale, in + x, out + x, 8);
            continue;
        }
        const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), low));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), low));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(p, low));
        const __m256i R = opaqueLevels(k, r, g, b);
        const __m256i G = opaqueLevels(k + 5, r, g, b);
        const __m256i B = opaqueLevels(k + 10, r, g, b);
        const __m256i packed = _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(R, 16)),
                                               _mm256_or_si256(_mm256_slli_epi32(G, 8), B));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), packed);
    }
    // The remaining fewer than eight pixels; width - x may be 0, which the baseline's loops simply
    // skip.
    filterRowBaseline(m, scale, in + x, out + x, width - x);
}
#endif

void filterRow(const float* m, const float* scale, const std::uint32_t* in, std::uint32_t* out, int width)
{
#if QUILRA_HAS_AVX2_VARIANT
    // AVX2 support is checked at run time; a matrix that changes alpha always takes the baseline.
    if (keepsAlpha(m) && cpuHasAvx2()) {
        filterOpaqueRowAvx2(m, scale, in, out, width);
        return;
    }
#endif
    filterRowBaseline(m, scale, in, out, width);
}

} // namespace

void ColorMatrixFilter::apply(const QImage& source, const QRect& area, QImage& target) const
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect region = area & src.rect();
    // An existing target of the region's size and format is reused and overwritten; otherwise a
    // new image replaces it.
    if (target.size() != region.size() || target.format() != QImage::Format_ARGB32_Premultiplied) {
        target = QImage(); // its memory can serve the new one
        target = newPooledQImage(region.width(), region.height(), QImage::Format_ARGB32_Premultiplied);
    }
    if (region.isEmpty())
        return;
    uchar* out = target.bits(); // detaches once, before the threads start
    const qsizetype stride = target.bytesPerLine();
    // Row indices are relative to the region's top, and each chunk writes only its own output
    // rows.
    parallelRows(region.height(), [&](int begin, int end) { _filterRows(src, region, out, stride, begin, end); }, 16);
}

// begin and end are row indices relative to the clipped region, clamped to its height. Region row
// y is written at target + y·stride, in memory the caller provides with room for the region's
// width.
void ColorMatrixFilter::applyRows(const QImage& source, const QRect& area, uchar* target, qsizetype stride, int begin,
                                  int end) const
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect region = area & src.rect();
    if (region.isEmpty())
        return;
    _filterRows(src, region, target, stride, std::max(0, begin), std::min(end, region.height()));
}

void ColorMatrixFilter::_filterRows(const QImage& src, const QRect& region, uchar* outBase, qsizetype outStride,
                                    int begin, int end) const
{
    float m[20];
    for (int i = 0; i < 20; ++i)
        m[i] = static_cast<float>(_matrix[i]);
    const float* scale = unpremultiply().scale;

    const uchar* inBase = src.constBits();
    const qsizetype inStride = src.bytesPerLine();
    const int left = region.x();
    const int top = region.y();
    const int width = region.width();
    for (int y = begin; y < end; ++y) {
        // Source row top + y, starting left pixels in; the output row has no offset because the
        // target holds only the region.
        const auto* in = reinterpret_cast<const std::uint32_t*>(inBase + (top + y) * inStride) + left;
        auto* out = reinterpret_cast<std::uint32_t*>(outBase + y * outStride);
        filterRow(m, scale, in, out, width);
    }
}

} // namespace quilra
