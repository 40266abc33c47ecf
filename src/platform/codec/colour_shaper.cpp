#include "platform/codec/colour_shaper.h"

#include "platform/codec/lcms_handles.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quilra {

namespace {

constexpr cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

using lcms::Curve;
using lcms::Profile;
using lcms::Transform;

// sRGB's primaries and white with linear curves: where the matrix is read off.
Profile linearSrgb()
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Curve linear(cmsBuildGamma(nullptr, 1.0));
    cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
    return Profile(cmsCreateRGBProfile(&d65, &primaries, curves));
}

} // namespace

std::unique_ptr<const ColourShaper> ColourShaper::measure(void* profile, void* reference)
{
    if (lcms::colourSpaceOf(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)
        || cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT))
        return nullptr;
    auto shaper = std::unique_ptr<ColourShaper>(new ColourShaper);
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curveTags[c]));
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
    const Transform toLinear(
        cmsCreateTransform(profile, TYPE_RGB_DBL, target.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION));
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

    // Kept only where it gives what lcms gives.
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

namespace {

struct Tables {
    const float (*linear)[256];
    const float (*matrix)[3];
    const std::uint8_t* encode;
    float scale;
};

// In blocks: the table reads one by one (plain loads outrun gathers), the arithmetic between
// them over whole arrays, which the compiler vectorises.
void shape(std::uint8_t* pixels, int count, const Tables& t)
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
            for (int i = 0; i < n; ++i) {
                const float v = m0 * in[0][i] + m1 * in[1][i] + m2 * in[2][i];
                // In this order a NaN, too, ends inside the table (std::min gives its first
                // argument where the comparison fails).
                index[c][i] = int(std::max(0.0f, std::min(1.0f, v)) * t.scale + 0.5f);
            }
        }
        for (int i = 0; i < n; ++i) {
            p[4 * i] = t.encode[index[0][i]];
            p[4 * i + 1] = t.encode[index[1][i]];
            p[4 * i + 2] = t.encode[index[2][i]];
        }
    }
}

} // namespace

void ColourShaper::run(std::uint8_t* pixels, int count) const
{
    shape(pixels, count, Tables{_linear, _matrix, _encode, float(encodeSteps)});
}

} // namespace quilra
