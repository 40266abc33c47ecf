/*
 * Tests crop configuration and the source rectangle that CropMath derives from it. Preset metadata
 * is checked against a table in list order. sourceRectForConfig is traced for every preset on
 * landscape and portrait photos, and for the limits on zoom and centre. Free-rectangle clamping,
 * the preset-specific reset in fitted, the custom-aspect fallback and the JSON form are each
 * covered. Configs are built with copyWith over the defaults shown in the JSON test: original
 * preset, custom 4 by 5, centre 0.5, zoom 1 and free rectangle 0.1, 0.1, 0.8, 0.8.
 */
#include "domain/crop_config.h"
#include "domain/crop_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quilra;

namespace {

// Four doubles named as edges. The free-rectangle test reuses them for the left, top, width and
// height fractions.
struct Ltrb {
    double left, top, right, bottom;
};

// Compares each edge within EXPECT_DOUBLE_EQ's few-ulp tolerance and tags any failure with the
// case name.
void expectRect(const QRectF& r, const Ltrb& e, const std::string& what)
{
    EXPECT_DOUBLE_EQ(r.left(), e.left) << what;
    EXPECT_DOUBLE_EQ(r.top(), e.top) << what;
    EXPECT_DOUBLE_EQ(r.right(), e.right) << what;
    EXPECT_DOUBLE_EQ(r.bottom(), e.bottom) << what;
}

CropConfig withPreset(CropAspectPreset p)
{
    return CropConfig{}.copyWith({.preset = p});
}

} // namespace

TEST(CropAspectPreset, NamesLabelsAndRatiosInTableOrder)
{
    struct Case {
        CropAspectPreset preset;
        const char* name;
        const char* label;
        std::optional<double> ratio;
    };
    // Ratios are width over height, for example 4:5 is 0.8 and 16:9 is 16 / 9. The presets without
    // a fixed shape give nullopt.
    const Case cases[] = {
        {CropAspectPreset::original, "original", "Original", std::nullopt},
        {CropAspectPreset::free, "free", "Free", std::nullopt},
        {CropAspectPreset::instagramSquare, "instagramSquare", "IG 1:1", 1.0},
        {CropAspectPreset::instagramPortrait, "instagramPortrait", "IG 4:5", 0.8},
        {CropAspectPreset::instagramStory, "instagramStory", "Story 9:16", 0.5625},
        {CropAspectPreset::youtubeLandscape, "youtubeLandscape", "YouTube 16:9", 1.7777777777777777},
        {CropAspectPreset::facebookLandscape, "facebookLandscape", "FB 1.91:1", 1.91},
        {CropAspectPreset::twitterLandscape, "twitterLandscape", "X 16:9", 1.7777777777777777},
        {CropAspectPreset::linkedInPortrait, "linkedInPortrait", "LinkedIn 4:5", 0.8},
        {CropAspectPreset::custom, "custom", "Custom", std::nullopt},
    };
    ASSERT_EQ(std::size(cases), allCropAspectPresets().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allCropAspectPresets()[i], c.preset) << c.name;
        EXPECT_EQ(cropAspectPresetName(c.preset), QString::fromLatin1(c.name));
        EXPECT_EQ(cropAspectPresetLabel(c.preset), QString::fromUtf8(c.label));
        EXPECT_EQ(cropAspectPresetFromName(QString::fromLatin1(c.name)), c.preset);
        EXPECT_EQ(CropAspectPresetX::aspectRatio(c.preset), c.ratio) << c.name;
    }
    // Name lookup is case-sensitive, so the label-like "Free" returns nullopt.
    EXPECT_EQ(cropAspectPresetFromName(QStringLiteral("Free")), std::nullopt);
}

TEST(CropMath, EveryPresetOnLandscapeAndPortraitPhotos)
{
    // Height of a 1.91:1 crop at full width: about 3141.4 on the landscape photo and 2094.2 on the
    // portrait one. It is kept as an expression rather than a rounded decimal.
    const double fbH = 6000 / 1.91;     // landscape photo, full width
    const double fbPortraitH = 4000 / 1.91;
    struct Case {
        CropAspectPreset preset;
        Ltrb landscape; // 6000 × 4000
        Ltrb portrait;  // 4000 × 6000
    };
    // Fixed-ratio presets take the largest centred rectangle of their ratio. A 1:1 crop on
    // 6000×4000 is 4000 wide, leaving 1000 on each side. 9:16 on 4000×6000 is bound by height,
    // giving 6000 × 0.5625 = 3375 wide, so left is 312.5. Free uses the default fractions 0.1 to
    // 0.9, and custom with its default 4:5 matches the 4:5 presets.
    const Case cases[] = {
        {CropAspectPreset::original, {0, 0, 6000, 4000}, {0, 0, 4000, 6000}},
        {CropAspectPreset::free, {600, 400, 5400, 3600}, {400, 600, 3600, 5400}},
        {CropAspectPreset::instagramSquare, {1000, 0, 5000, 4000}, {0, 1000, 4000, 5000}},
        {CropAspectPreset::instagramPortrait, {1400, 0, 4600, 4000}, {0, 500, 4000, 5500}},
        {CropAspectPreset::instagramStory, {1875, 0, 4125, 4000}, {312.5, 0, 3687.5, 6000}},
        {CropAspectPreset::youtubeLandscape, {0, 312.5, 6000, 3687.5}, {0, 1875, 4000, 4125}},
        {CropAspectPreset::facebookLandscape,
         {0, (4000 - fbH) / 2, 6000, (4000 - fbH) / 2 + fbH},
         {0, (6000 - fbPortraitH) / 2, 4000, (6000 - fbPortraitH) / 2 + fbPortraitH}},
        {CropAspectPreset::twitterLandscape, {0, 312.5, 6000, 3687.5}, {0, 1875, 4000, 4125}},
        {CropAspectPreset::linkedInPortrait, {1400, 0, 4600, 4000}, {0, 500, 4000, 5500}},
        {CropAspectPreset::custom, {1400, 0, 4600, 4000}, {0, 500, 4000, 5500}},
    };
    for (const Case& c : cases) {
        const CropConfig config = withPreset(c.preset);
        const std::string name = cropAspectPresetName(c.preset).toStdString();
        expectRect(CropMath::sourceRectForConfig(config, 6000, 4000), c.landscape, name + " 6000x4000");
        expectRect(CropMath::sourceRectForConfig(config, 4000, 6000), c.portrait, name + " 4000x6000");
    }
}

TEST(CropMath, ZoomAndPlacementLimits)
{
    struct Case {
        const char* name;
        CropConfig config;
        Ltrb expected; // on 6000 × 4000
    };
    // On 6000×4000 the square is a 4000-wide column with 2000 pixels of horizontal travel. centerX
    // 0 to 1 spans that travel, so the left edge is centerX × 2000, and values outside the range
    // are clamped.
    const CropConfig square = withPreset(CropAspectPreset::instagramSquare);
    const CropConfig original;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zoom 2 on original halves both sides around the centre, giving 3000×2000 at 1500, 1000. Zoom
    // is held between 1 and 5: the square at 5 is 800 wide, centred on 3000, 2000. A zoom only
    // slightly above 1 still gives the whole photo. A NaN zoom acts as 1, and a NaN centerX puts
    // the crop at the left edge.
    const Case cases[] = {
        {"original just under the zoom threshold", original.copyWith({.zoom = 1.0005}), {0, 0, 6000, 4000}},
        {"original zoom 2", original.copyWith({.zoom = 2}), {1500, 1000, 4500, 3000}},
        {"square left edge", square.copyWith({.centerX = 0}), {0, 0, 4000, 4000}},
        {"square placement beyond the right edge", square.copyWith({.centerX = 2}), {2000, 0, 6000, 4000}},
        {"square placement before the left edge", square.copyWith({.centerX = -3}), {0, 0, 4000, 4000}},
        {"zoom 10 acts as 5", square.copyWith({.zoom = 10}), {2600, 1600, 3400, 2400}},
        {"zoom 0.5 acts as 1", square.copyWith({.zoom = 0.5}), {1000, 0, 5000, 4000}},
        {"zoom 2 at the bottom right", square.copyWith({.centerX = 1, .centerY = 1, .zoom = 2}), {4000, 2000, 6000, 4000}},
        {"NaN zoom and placement", square.copyWith({.centerX = nan, .zoom = nan}), {0, 0, 4000, 4000}},
    };
    for (const Case& c : cases)
        expectRect(CropMath::sourceRectForConfig(c.config, 6000, 4000), c.expected, c.name);
}

TEST(CropConfig, FreeRectangleIsClampedInsideThePhoto)
{
    struct Case {
        const char* name;
        CropConfig::Changes free;
        Ltrb expected; // fractions: left, top, width, height
    };
    // A freeWidth of 0.02 is raised to 0.08. A rectangle running past an edge is moved back inside
    // with its size kept, so left 0.9 with width 0.5 becomes left 0.5. A rectangle larger than the
    // photo is cut to the whole image.
    const Case cases[] = {
        {"too narrow", {.freeWidth = 0.02}, {0.1, 0.1, 0.08, 0.8}},
        {"pushed past the right edge", {.freeLeft = 0.9, .freeWidth = 0.5}, {0.5, 0.1, 0.5, 0.8}},
        {"larger than the photo", {.freeLeft = -1, .freeTop = 2, .freeWidth = 3, .freeHeight = 1.5}, {0, 0, 1, 1}},
        {"before the top edge", {.freeTop = -0.2, .freeHeight = 0.3}, {0.1, 0, 0.8, 0.3}},
    };
    for (const Case& c : cases) {
        const CropConfig config = withPreset(CropAspectPreset::free).copyWith(c.free);
        const CropConfig clamped = config.clampedFree();
        EXPECT_DOUBLE_EQ(clamped.freeLeft, c.expected.left) << c.name;
        EXPECT_DOUBLE_EQ(clamped.freeTop, c.expected.top) << c.name;
        EXPECT_DOUBLE_EQ(clamped.freeWidth, c.expected.right) << c.name;
        EXPECT_DOUBLE_EQ(clamped.freeHeight, c.expected.bottom) << c.name;
        // The expected fractions are scaled to the 1000×500 photo and compared with
        // sourceRectForConfig on the unclamped config. This shows the crop math applies the same
        // clamping by itself.
        const Ltrb pixels{c.expected.left * 1000, c.expected.top * 500, (c.expected.left + c.expected.right) * 1000,
                          (c.expected.top + c.expected.bottom) * 500};
        expectRect(CropMath::sourceRectForConfig(config, 1000, 500), pixels, c.name);
    }
}

TEST(CropConfig, FittedResetsOnlyWhatThePresetUses)
{
    // Every adjustable field differs from its default, so whatever fitted resets is visible.
    const CropConfig changed = CropConfig{}.copyWith(
        {.centerX = 0.1, .centerY = 0.9, .zoom = 3, .freeLeft = 0.2, .freeTop = 0.3, .freeWidth = 0.4, .freeHeight = 0.5});

    const CropConfig free = changed.copyWith({.preset = CropAspectPreset::free});
    // For free, fitted resets only the free rectangle to the whole photo and keeps centre and
    // zoom.
    EXPECT_EQ(free.fitted(), free.copyWith({.freeLeft = 0, .freeTop = 0, .freeWidth = 1, .freeHeight = 1}));

    const CropConfig story = changed.copyWith({.preset = CropAspectPreset::instagramStory});
    // For a fixed-ratio preset, fitted recentres and resets zoom to 1 but leaves the free
    // rectangle untouched.
    EXPECT_EQ(story.fitted(), story.copyWith({.centerX = 0.5, .centerY = 0.5, .zoom = 1}));
}

TEST(CropConfig, CustomAspectWithoutAUsableRatioFallsBackToThePhotosShape)
{
    struct Case {
        double width, height;
        std::optional<double> expected;
    };
    // Only a finite positive ratio is accepted. Zero, negative, infinite or NaN sides give
    // nullopt. So do sides whose quotient overflows to infinity (1e308 / 1e-308) or underflows to
    // zero (the inverse). aspectFor then falls back to the photo's own 6000 / 4000 = 1.5.
    const Case cases[] = {
        {3, 2, 1.5},
        {0, 5, std::nullopt},
        {4, -1, std::nullopt},
        {1e308, 1e-308, std::nullopt},
        {1e-308, 1e308, std::nullopt},
        {std::numeric_limits<double>::infinity(), 1, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const CropConfig config =
            withPreset(CropAspectPreset::custom).copyWith({.customWidth = c.width, .customHeight = c.height, .zoom = 2});
        EXPECT_EQ(config.resolvedAspect(), c.expected) << c.width << " / " << c.height;
        EXPECT_DOUBLE_EQ(config.aspectFor(6000, 4000), c.expected.value_or(1.5)) << c.width << " / " << c.height;
        const QRectF r = CropMath::sourceRectForConfig(config, 6000, 4000);
        // Even at zoom 2 on a fallback ratio, the rectangle must stay finite and non-empty.
        EXPECT_TRUE(std::isfinite(r.width()) && std::isfinite(r.height()) && r.width() > 0 && r.height() > 0)
            << c.width << " / " << c.height;
    }
    // Free has no fixed ratio, so it also reports the photo's shape.
    EXPECT_DOUBLE_EQ(withPreset(CropAspectPreset::free).aspectFor(6000, 4000), 1.5);
}

TEST(CropConfig, JsonFormAndRoundTrip)
{
    // The default serialisation is pinned as an exact string, key order and number format
    // included.
    EXPECT_EQ(CropConfig{}.toJson().dump(),
              R"({"preset":"original","customWidth":4.0,"customHeight":5.0,"centerX":0.5,"centerY":0.5,"zoom":1.0,)"
              R"("freeLeft":0.1,"freeTop":0.1,"freeWidth":0.8,"freeHeight":0.8})");

    struct Case {
        const char* json;
        CropConfig expected;
    };
    // Missing keys, null input, an unknown or wrong-case preset name, a numeric preset and a null
    // zoom all fall back to defaults. Stored values such as a negative freeLeft are kept as given.
    const Case cases[] = {
        {"{}", CropConfig{}},
        {"null", CropConfig{}},
        {R"({"preset":"Free"})", CropConfig{}},
        {R"({"preset":3,"zoom":null})", CropConfig{}},
        {R"({"preset":"free","zoom":2,"freeLeft":-0.5})",
         withPreset(CropAspectPreset::free).copyWith({.zoom = 2, .freeLeft = -0.5})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropConfig::fromJson(Json::parse(c.json)), c.expected) << c.json;

    // A present value of the wrong JSON type, even a numeric string or a boolean, throws instead
    // of being defaulted.
    for (const char* bad : {R"({"zoom":"2"})", R"({"centerX":true})", R"({"freeWidth":[1]})"})
        EXPECT_THROW(CropConfig::fromJson(Json::parse(bad)), JsonTypeError) << bad;

    // Positional values follow the JSON key order and are deliberately out of range. The text
    // round trip must keep them all, so fromJson does not clamp these.
    const CropConfig odd{CropAspectPreset::linkedInPortrait, -4, 0, 7, -2, 12, 1.5, -0.25, 0.01, 9};
    EXPECT_EQ(CropConfig::fromJson(Json::parse(odd.toJson().dump())), odd);
    for (CropAspectPreset p : allCropAspectPresets())
        EXPECT_EQ(CropConfig::fromJson(withPreset(p).toJson()).preset, p);
}
