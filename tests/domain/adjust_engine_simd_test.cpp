/*
 * Checks that forcing the baseline code paths gives the same bytes as the AVX2 ones. This is
 * tested for AdjustEngine's passes, the gaussian blur and 3x3 convolution kernels, and
 * ColorMatrixFilter. The switch is set through test::OverrideScope, which the first test shows
 * resets it when the scope ends; while it is on, cpuHasAvx2 reports false. Each comparison
 * computes the fast result first, outside any scope, and the baseline result second. Tests skip on
 * processors without AVX2, where both results would come from one path.
 */
#include "domain/adjust_engine.h"
#include "domain/color_matrix_filter.h"
#include "platform/codec/convolution.h"
#include "platform/codec/simd_dispatch.h"
#include "support/override_scope.h"
#include "support/random_pixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace quilra;

namespace {

// Runs `run` with the baseline switched on. The scope ends when this returns, so the caller is
// back on the fast path for its next call.
PixelImage baseline(const std::function<PixelImage()>& run)
{
    test::OverrideScope forced{&setSimdBaselineForced, true};
    return run();
}

} // namespace

TEST(SimdBaseline, TheSwitchForcesTheBaselineAndScopesRestoreIt)
{
    // Kept so the check below can show that leaving the scope restores the real answer.
    const bool native = cpuHasAvx2();
    {
        test::OverrideScope forced{&setSimdBaselineForced, true};
        EXPECT_TRUE(simdBaselineForced());
        EXPECT_FALSE(cpuHasAvx2());
    }
    EXPECT_FALSE(simdBaselineForced());
    EXPECT_EQ(cpuHasAvx2(), native);
}

TEST(SimdBaseline, EnginePassesGiveTheSameBytesOnBothPaths)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "this processor runs the baseline variants only";
    struct Case {
        const char* what;
        std::function<void(AdjustConfig&)> edit;
    };
    // Vibrance, texture and clarity each appear with both signs, and a last case turns on every
    // pass together.
    const Case cases[] = {
        {"highlights and shadows", [](AdjustConfig& c) { c.highlights = -0.8; c.shadows = 0.6; }},
        {"vibrance -", [](AdjustConfig& c) { c.vibrance = -0.7; }},
        {"vibrance +", [](AdjustConfig& c) { c.vibrance = 0.9; }},
        {"tone curve", [](AdjustConfig& c) { c.curveBlacks = 0.3; c.curveMidtones = -0.4; c.curveWhites = -0.2; }},
        {"HSL bands", [](AdjustConfig& c) { c.hsl.reds = {0.5, -0.3, 0.2}; c.hsl.blues = {-1, 1, -0.5}; }},
        {"dehaze", [](AdjustConfig& c) { c.dehaze = 0.7; }},
        {"texture +", [](AdjustConfig& c) { c.texture = 0.8; }},
        {"texture -", [](AdjustConfig& c) { c.texture = -0.6; }},
        {"clarity +", [](AdjustConfig& c) { c.clarity = 0.9; }},
        {"clarity -", [](AdjustConfig& c) { c.clarity = -0.5; }},
        {"sharpening", [](AdjustConfig& c) { c.sharpness = 0.75; }},
        {"everything at once", [](AdjustConfig& c) {
             c.highlights = 0.4; c.shadows = -0.3; c.vibrance = 0.5; c.dehaze = 0.3;
             c.curveShadows = 0.2; c.hsl.greens = {0.2, 0.4, -0.2}; c.texture = 0.3; c.clarity = -0.4;
             c.sharpness = 0.5;
         }},
    };
    // The engine's own passes (exposure, colour and vignette are drawn by the canvas), on
    // odd sizes, so that vector bodies and scalar tails both run.
    const PixelImage in = test::randomPixels(67, 41, 20261216);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AdjustConfig c;
        k.edit(c);
        const PixelImage fast = AdjustEngine::apply(in, c);
        // Makes sure the pass really changed the pixels, so equal outputs are not simply two
        // copies of the input.
        EXPECT_NE(fast, in);
        EXPECT_EQ(baseline([&] { return AdjustEngine::apply(in, c); }), fast);
    }
}

TEST(SimdBaseline, KernelsGiveTheSameBytesOnBothPaths)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "this processor runs the baseline variants only";
    // Odd sizes, so that vector bodies and scalar tails both run.
    const PixelImage in = test::randomPixels(53, 37, 7);
    // Radii from 1 to 16 give a range of kernel lengths over the 53-pixel rows.
    for (int radius : {1, 2, 5, 16}) {
        SCOPED_TRACE(radius);
        const PixelImage fast = gaussianBlur(in, radius);
        EXPECT_EQ(baseline([&] { return gaussianBlur(in, radius); }), fast);
    }
    // One sharpening kernel summing to 1, a box average, and one whose weights sum to 4.1 - 4*0.5
    // - 4*0.25 = 1.1.
    const std::array<double, 9> kernels[] = {
        {0, -1, 0, -1, 5, -1, 0, -1, 0},
        {1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0, 1 / 9.0},
        {-0.25, -0.5, -0.25, -0.5, 4.1, -0.5, -0.25, -0.5, -0.25},
    };
    for (const auto& weights : kernels) {
        const PixelImage fast = convolve3x3(in, weights);
        EXPECT_EQ(baseline([&] { return convolve3x3(in, weights); }), fast);
    }
}

// Runs of opaque pixels take the eight-at-a-time path, blocks with a translucent pixel and the
// tail the four-at-a-time one; a matrix that changes alpha takes the latter throughout.
TEST(SimdBaseline, ColourMatrixGivesTheSameBytesOnBothPaths)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "this processor runs the baseline variants only";
    std::mt19937 rng(5);
    // Translucent pixels appear only where y % 3 == 2 and x % 11 == 4, so most stretches are
    // opaque and a few blocks hold one translucent pixel. Their alpha is rng() % 255, which is
    // 0..254.
    QImage source(61, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = y % 3 == 2 && x % 11 == 4 ? int(rng() % 255) : 255;
            source.setPixel(x, y, qPremultiply(qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), alpha)));
        }
    }
    // Twenty coefficients. Entry 18 is what the failure message calls the alpha factor: 1 here,
    // and 0.8 in fadesAlpha.
    const ColorMatrix keepsAlpha = {1.3, 0.1, -0.2, 0, -20, 0.05, 0.9, 0.1, 0, 12, -0.1, 0.2, 1.1, 0, 3.5,
                                    0, 0, 0, 1, 0};
    ColorMatrix fadesAlpha = keepsAlpha;
    fadesAlpha[18] = 0.8;
    for (const ColorMatrix& matrix : {keepsAlpha, fadesAlpha}) {
        const ColorMatrixFilter filter(matrix);
        QImage fast, slow;
        // The rectangle starts at column 1 and is 60 wide, so it runs to the image's right edge
        // from an offset start.
        filter.apply(source, QRect(1, 0, 60, 9), fast);
        {
            test::OverrideScope forced{&setSimdBaselineForced, true};
            filter.apply(source, QRect(1, 0, 60, 9), slow);
        }
        EXPECT_EQ(fast, slow) << "alpha factor " << matrix[18];
    }
}
