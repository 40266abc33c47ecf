/*
 * Tests the watermark geometry in LayoutMath. watermarkBox turns a placement into a pixel box on
 * the canvas: the width is a fraction of the canvas width, the offsets are fractions of the canvas
 * width and height, and the height comes from the logo's width/height aspect. clampPlacement pulls
 * a placement back into its allowed ranges, and snap moves it into a corner and then clamps. Each
 * test runs a table of cases through one loop and tags failures with the case's text. PrintTo lets
 * gtest print LayoutBox values in failure messages.
 */
#include "overlay/layout_math.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quilra {

void PrintTo(const LayoutBox& b, std::ostream* os)
{
    *os << "box(" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ")";
}

namespace {

// Builds a placement with only position, size and opacity set; everything else keeps
// WatermarkConfig's defaults.
WatermarkConfig placed(double widthFraction, double offsetX, double offsetY, double opacity = 0.85)
{
    return WatermarkConfig{}.copyWith(
        {.offsetX = offsetX, .offsetY = offsetY, .widthFraction = widthFraction, .opacity = opacity});
}

// Compares all four box edges to 1e-9, labelling any failure with the case text.
void expectBox(const LayoutBox& actual, const LayoutBox& expected, const char* what)
{
    EXPECT_NEAR(actual.left, expected.left, 1e-9) << what;
    EXPECT_NEAR(actual.top, expected.top, 1e-9) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << what;
}

TEST(LayoutMathTest, WatermarkBoxStaysOnTheCanvas)
{
    struct Case {
        const char* what;
        WatermarkConfig config;
        double w, h, aspect;
        LayoutBox expected;
    };
    // Worked example, plain placement: the width is 0.2 × 1000 = 200 and the height is 200 /
    // aspect 2 = 100, at left 0.1 × 1000 = 100 and top 0.25 × 800 = 200. Pushed back: a left of
    // 950 would overrun, so it becomes 1000 − 200 = 800, and the top becomes 800 − 200 = 600. Tall
    // logo: 500 / 0.25 = 2000 high, taller than the 400-pixel canvas, so the top goes to 0. Canvas
    // 5 wide: the 8-pixel minimum is capped at 5, and the left of 3.6 is pushed to 0.
    const std::vector<Case> cases = {
        {"plain placement", placed(0.2, 0.1, 0.25), 1000, 800, 2, {100, 200, 200, 100}},
        {"too narrow becomes 8 pixels", placed(0.001, 0, 0), 1000, 800, 1, {0, 0, 8, 8}},
        {"wider than the canvas becomes the canvas", placed(1.5, 0.3, 0), 1000, 800, 4, {0, 0, 1000, 250}},
        {"pushed back from the right and bottom", placed(0.2, 0.95, 0.95), 1000, 800, 1, {800, 600, 200, 200}},
        {"negative offsets give the top-left corner", placed(0.2, -0.5, -1), 1000, 800, 1, {0, 0, 200, 200}},
        {"aspect 0 counts as square", placed(0.2, 0, 0), 1000, 800, 0, {0, 0, 200, 200}},
        {"a tall logo starts at the top and reaches past the bottom", placed(0.5, 0.2, 0.5), 1000, 400, 0.25,
         {200, 0, 500, 2000}},
        {"canvas 5 wide: the logo is the canvas's width", placed(0.18, 0.72, 0.08), 5, 100, 1, {0, 8, 5, 5}},
        {"canvas 0 wide: nothing to fill", placed(0.18, 0.72, 0.08), 0, 100, 1, {0, 8, 0, 0}},
        {"canvas 0 x 0", placed(0.18, 0.72, 0.08), 0, 0, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        expectBox(LayoutMath::watermarkBox(c.config, c.w, c.h, c.aspect), c.expected, c.what);
}

TEST(LayoutMathTest, ClampPlacementNormalisesSizeOffsetsAndOpacity)
{
    struct Case {
        const char* what;
        WatermarkConfig config;
        double w, h;
        double widthFraction, offsetX, offsetY, opacity;
    };
    // Width fractions are held between 0.04 and 0.8, and opacity between 0.05 and 1. An offset
    // past the right edge becomes 1 − 0.18 = 0.82. On a 5-pixel canvas the box takes the whole
    // width, so offsetX falls to 0. On a 0 × 0 canvas both offsets become 0, but the width
    // fraction is kept.
    const std::vector<Case> cases = {
        {"too wide", placed(0.9, 0, 0), 1000, 800, 0.8, 0, 0, 0.85},
        {"too small", placed(0.01, 0.5, 0.5), 1000, 800, 0.04, 0.5, 0.5, 0.85},
        {"offset past the right edge", placed(0.18, 0.95, 0.08), 1000, 800, 0.18, 0.82, 0.08, 0.85},
        {"invisible logo", placed(0.18, 0.1, 0.1, 0), 1000, 800, 0.18, 0.1, 0.1, 0.05},
        {"opacity above 1", placed(0.18, 0.1, 0.1, 3), 1000, 800, 0.18, 0.1, 0.1, 1},
        {"canvas 5 wide", placed(0.18, 0.72, 0.5), 5, 100, 0.18, 0, 0.5, 0.85},
        {"canvas 0 x 0", placed(0.18, 0.72, 0.5), 0, 0, 0.18, 0, 0, 0.85},
    };
    for (const Case& c : cases) {
        // Each case is clamped with a logo aspect of 1.
        const WatermarkConfig out = LayoutMath::clampPlacement(c.config, c.w, c.h, 1);
        EXPECT_NEAR(out.widthFraction, c.widthFraction, 1e-9) << c.what;
        EXPECT_NEAR(out.offsetX, c.offsetX, 1e-9) << c.what;
        EXPECT_NEAR(out.offsetY, c.offsetY, 1e-9) << c.what;
        EXPECT_NEAR(out.opacity, c.opacity, 1e-9) << c.what;
    }
}

// Clamping touches only placement and opacity: the logo's source, file path and library id must
// pass through unchanged.
TEST(LayoutMathTest, ClampPlacementKeepsTheLogoChoice)
{
    const WatermarkConfig logo = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::file, .filePath = QStringLiteral("/logos/a.png"), .libraryId = QStringLiteral("x")});
    const WatermarkConfig out = LayoutMath::clampPlacement(logo, 1000, 800, 1);
    EXPECT_EQ(out.source, WatermarkSource::file);
    EXPECT_EQ(out.filePath, logo.filePath);
    EXPECT_EQ(out.libraryId, logo.libraryId);
}

TEST(LayoutMathTest, SnapMovesIntoCorners)
{
    struct Case {
        const char* what;
        WatermarkSnap corner;
        double w, h;
        WatermarkConfig config;
        double offsetX, offsetY;
    };
    const WatermarkConfig fifth = placed(0.2, 0.3, 0.3);
    // Snapping leaves a margin of 0.04 of the canvas on each side. For bottom right, offsetX = 1 −
    // 0.2 − 0.04 = 0.76. The box is 200 pixels high on an 800-pixel canvas, or 0.25, so offsetY =
    // 1 − 0.25 − 0.04 = 0.71. The oversized logo is moved using its 0.9 width, giving 1 − 0.9 −
    // 0.04 = 0.06. Only then is the width clamped to 0.8, which leaves 0.06 in range, while
    // offsetY falls to 0. On a 5-pixel-wide canvas the box is 5 / 100 = 0.05 high, giving 0.91.
    const std::vector<Case> cases = {
        {"bottom right", WatermarkSnap::bottomRight, 1000, 800, fifth, 0.76, 0.71},
        {"top left", WatermarkSnap::topLeft, 1000, 800, fifth, 0.04, 0.04},
        {"top right", WatermarkSnap::topRight, 1000, 800, fifth, 0.76, 0.04},
        {"bottom left", WatermarkSnap::bottomLeft, 1000, 800, fifth, 0.04, 0.71},
        {"none keeps the box", WatermarkSnap::none, 1000, 800, fifth, 0.3, 0.3},
        {"an oversized logo is clamped after the move", WatermarkSnap::bottomRight, 1000, 800, placed(0.9, 0, 0),
         0.06, 0},
        {"canvas 5 wide", WatermarkSnap::bottomRight, 5, 100, fifth, 0, 0.91},
        {"canvas 0 x 0", WatermarkSnap::bottomRight, 0, 0, fifth, 0, 0},
    };
    for (const Case& c : cases) {
        const WatermarkConfig out = LayoutMath::snap(c.config, c.corner, c.w, c.h, 1);
        EXPECT_NEAR(out.offsetX, c.offsetX, 1e-9) << c.what;
        EXPECT_NEAR(out.offsetY, c.offsetY, 1e-9) << c.what;
    }
    // The snapped offsets turn back into pixels at 0.76 × 1000 = 760 and 0.71 × 800 = 568.
    const LayoutBox box = LayoutMath::watermarkBox(LayoutMath::snap(fifth, WatermarkSnap::bottomRight, 1000, 800, 1),
                                                   1000, 800, 1);
    expectBox(box, {760, 568, 200, 200}, "bottom-right box");
}

} // namespace
} // namespace quilra
