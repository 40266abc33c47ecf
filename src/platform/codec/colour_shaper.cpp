#include "platform/codec/colour_shaper.h"

#include "platform/codec/lcms_handles.h"
#include "platform/codec/simd_dispatch.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// In blocks, as the tone kernel goes: the table reads one by one (plain loads outrun
// gathers), the arithmetic between them over whole arrays, which the compiler vectorises;
// each pixel read and written as one word (0xAABBGGRR).
QUILRA_ALWAYS_INLINE void shapeBlocks(std::uint8_t* pixels, int count, const Tables& t)
{
    static_assert(std::endian::native == std::endian::little);
    constexpr int block = 128;
    alignas(32) float in[3][block];
    alignas(32) int index[3][block];
    for (int first = 0; first < count; first += block) {
        const int n = std::min(block, count - first);
        std::uint8_t* const p = pixels + 4 * std::ptrdiff_t(first);
        alignas(32) std::uint32_t px[block];
        std::memcpy(px, p, 4 * std::size_t(n));
        for (int i = 0; i < n; ++i) {
            in[0][i] = t.linear[0][px[i] & 0xFF];
            in[1][i] = t.linear[1][(px[i] >> 8) & 0xFF];
            in[2][i] = t.linear[2][(px[i] >> 16) & 0xFF];
        }
        for (int c = 0; c < 3; ++c) {
            const float m0 = t.matrix[c][0], m1 = t.matrix[c][1], m2 = t.matrix[c][2];
            for (int i = 0; i < n; ++i)
                index[c][i] = encodeIndex(m0 * in[0][i] + m1 * in[1][i] + m2 * in[2][i], t.scale);
        }
        for (int i = 0; i < n; ++i)
            px[i] = (px[i] & 0xFF000000u) | std::uint32_t(t.encode[index[0][i]])
                | std::uint32_t(t.encode[index[1][i]]) << 8 | std::uint32_t(t.encode[index[2][i]]) << 16;
        std::memcpy(p, px, 4 * std::size_t(n));
    }
}

#if QUILRA_HAS_AVX2_VARIANT
// The same code with the arithmetic eight pixels wide (no fused multiply-add: the same bytes).
QUILRA_TARGET_AVX2 void shapeAvx2(std::uint8_t* pixels, int count, const Tables& t)
{
    shapeBlocks(pixels, count, t);
}
#endif

void shapeBaseline(std::uint8_t* pixels, int count, const Tables& t)
{
    shapeBlocks(pixels, count, t);
}

void shape(std::uint8_t* pixels, int count, const Tables& t)
{
#if QUILRA_HAS_AVX2_VARIANT
    if (cpuHasAvx2()) {
        shapeAvx2(pixels, count, t);
        return;
    }
#endif
    shapeBaseline(pixels, count, t);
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
