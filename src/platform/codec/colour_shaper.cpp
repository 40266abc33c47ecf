#include "platform/codec/colour_shaper.h"

#include "platform/codec/lcms_handles.h"
#include "platform/codec/simd_dispatch.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if QUILRA_HAS_AVX2_VARIANT
#include <immintrin.h>
#endif

namespace quilra {

namespace {

using lcms::Curve;
using lcms::Profile;
using lcms::Transform;

// sRGB's primaries and white with linear curves: where the matrix is read off.
Profile linearSrgb()
{
    const Curve linear(cmsBuildGamma(nullptr, 1.0));
    return lcms::rgbProfile(lcms::d65, lcms::srgbPrimaries, linear.get());
}

struct Tables {
    const float (*linear)[256];
    const float (*matrix)[3];
    const std::uint8_t* encode;
    float scale;
};

// In this order a NaN, too, ends inside the table (std::min gives its first argument where
// the comparison fails), and the vector form below gives the same bytes.
QUILRA_ALWAYS_INLINE int encodeIndex(float v, float scale)
{
    return int(std::max(0.0f, std::min(1.0f, v)) * scale + 0.5f);
}

// In blocks: the table reads one by one (plain loads outrun gathers without AVX2), the
// arithmetic between them over whole arrays, which the compiler vectorises.
void shapeBlocks(std::uint8_t* pixels, int count, const Tables& t)
{
    constexpr int block = 64;
    float in[3][block];
    int index[3][block];
    for (int first = 0; first < count; first += block) {
        const int n = std::min(block, count - first);
        std::uint8_t* const p = pixels + 4 * std::ptrdiff_t(first);
        for (int i = 0; i < n; ++i) {
            in[0][i] = t.linear[0][p[4 * i]];
            in[1][i] = t.linear[1][p[4 * i + 1]];
            in[2][i] = t.linear[2][p[4 * i + 2]];
        }
        for (int c = 0; c < 3; ++c) {
            const float m0 = t.matrix[c][0], m1 = t.matrix[c][1], m2 = t.matrix[c][2];
            for (int i = 0; i < n; ++i)
                index[c][i] = encodeIndex(m0 * in[0][i] + m1 * in[1][i] + m2 * in[2][i], t.scale);
        }
        for (int i = 0; i < n; ++i) {
            p[4 * i] = t.encode[index[0][i]];
            p[4 * i + 1] = t.encode[index[1][i]];
            p[4 * i + 2] = t.encode[index[2][i]];
        }
    }
}

#if QUILRA_HAS_AVX2_VARIANT
// Eight pixels at a time: the tables read by gathers, the arithmetic as in shapeBlocks (no
// fused multiply-add), the rest by shapeBlocks.
QUILRA_TARGET_AVX2 void shapeAvx2(std::uint8_t* pixels, int count, const Tables& t)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(t.scale), half = _mm256_set1_ps(0.5f);
    __m256 m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = _mm256_set1_ps(t.matrix[r][c]);
    const int* const encode = reinterpret_cast<const int*>(t.encode);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* const p = reinterpret_cast<__m256i*>(pixels + 4 * std::ptrdiff_t(i));
        const __m256i px = _mm256_loadu_si256(p);
        const __m256 in[3] = {
            _mm256_i32gather_ps(t.linear[0], _mm256_and_si256(px, byte), 4),
            _mm256_i32gather_ps(t.linear[1], _mm256_and_si256(_mm256_srli_epi32(px, 8), byte), 4),
            _mm256_i32gather_ps(t.linear[2], _mm256_and_si256(_mm256_srli_epi32(px, 16), byte), 4),
        };
        __m256i out = _mm256_and_si256(px, alpha);
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[c][0], in[0]), _mm256_mul_ps(m[c][1], in[1])),
                                           _mm256_mul_ps(m[c][2], in[2]));
            // min(v, 1) gives 1 for a NaN, as encodeIndex does.
            const __m256 clamped = _mm256_max_ps(_mm256_min_ps(v, one), zero);
            const __m256i index = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, scale), half));
            const __m256i level = _mm256_and_si256(_mm256_i32gather_epi32(encode, index, 1), byte);
            out = _mm256_or_si256(out, _mm256_slli_epi32(level, 8 * c));
        }
        _mm256_storeu_si256(p, out);
    }
    if (i < count)
        shapeBlocks(pixels + 4 * std::ptrdiff_t(i), count - i, t);
}
#endif

void shape(std::uint8_t* pixels, int count, const Tables& t)
{
#if QUILRA_HAS_AVX2_VARIANT
    if (cpuHasAvx2()) {
        shapeAvx2(pixels, count, t);
        return;
    }
#endif
    shapeBlocks(pixels, count, t);
}

} // namespace

std::unique_ptr<const ColourShaper> ColourShaper::measure(void* profile, void* reference, std::uint32_t intent,
                                                          std::uint32_t flags)
{
    if (lcms::colourSpaceOf(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)
        || cmsIsCLUT(profile, intent, LCMS_USED_AS_INPUT))
        return nullptr;
    auto shaper = std::unique_ptr<ColourShaper>(new ColourShaper);
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, lcms::curveTags[c]));
        if (!curve)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            const float linear = cmsEvalToneCurveFloat(curve, float(v) / 255.0f);
            // A damaged curve can give anything; only a bounded one makes a table.
            if (!(linear >= -1.0f && linear <= 2.0f))
                return nullptr;
            shaper->_linear[c][v] = linear;
        }
    }
    // The columns of the matrix: each primary at full strength in linear light, as lcms
    // takes it into sRGB's linear light.
    const Profile target = linearSrgb();
    const Transform toLinear(cmsCreateTransform(profile, TYPE_RGB_DBL, target.get(), TYPE_RGB_DBL, intent,
                                                cmsFLAGS_NOOPTIMIZE | (flags & cmsFLAGS_BLACKPOINTCOMPENSATION)));
    if (!toLinear)
        return nullptr;
    for (int c = 0; c < 3; ++c) {
        double in[3] = {0, 0, 0}, out[3];
        in[c] = 1.0;
        cmsDoTransform(toLinear.get(), in, out, 1);
        const float full = shaper->_linear[c][255];
        if (!(full > 0.5f))
            return nullptr;
        for (int r = 0; r < 3; ++r) {
            const double entry = out[r] / full;
            if (!(std::abs(entry) <= 16.0))
                return nullptr;
            shaper->_matrix[r][c] = float(entry);
        }
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
    const Curve encode(srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr);
    if (!encode)
        return nullptr;
    for (int i = 0; i <= encodeSteps; ++i) {
        const float v = cmsEvalToneCurveFloat(encode.get(), float(i) / float(encodeSteps));
        shaper->_encode[i] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    std::fill(std::begin(shaper->_encode) + encodeSteps + 1, std::end(shaper->_encode), 0);

    // Kept only where it gives what lcms gives: a grid of 52³ colours.
    constexpr int step = 5;
    std::vector<std::uint8_t> grid, mine;
    for (int r = 0; r < 256; r += step)
        for (int g = 0; g < 256; g += step)
            for (int b = 0; b < 256; b += step)
                grid.insert(grid.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255});
    mine = grid;
    const int count = int(grid.size() / 4);
    cmsDoTransform(reference, grid.data(), grid.data(), cmsUInt32Number(count));
    shaper->run(mine.data(), count);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (std::abs(int(grid[i]) - int(mine[i])) > 1)
            return nullptr;
    }
    return shaper;
}

void ColourShaper::run(std::uint8_t* pixels, int count) const
{
    if (count > 0)
        shape(pixels, count, Tables{_linear, _matrix, _encode, float(encodeSteps)});
}

} // namespace quilra
