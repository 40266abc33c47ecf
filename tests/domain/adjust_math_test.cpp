/*
 * Checks the adjustment maths in three layers: the 4x5 colour matrix that AdjustMath builds from
 * an AdjustConfig, the ColorMatrixFilter that applies it to premultiplied pixels, and what
 * photoPaint, paintLocalMasks, paintVignette and paintMaskGuides leave on a QImage canvas.
 * Expected matrices are assembled here from per-step diagonal and saturation matrices and pushed
 * through applyMatrix, so each test compares AdjustMath against arithmetic written out in the test
 * itself. Canvas tests draw flat grey or flat colour photos, so any pixel reads back as a known
 * number, and the compose helper keeps the drawing order photo, masks, vignette.
 */
#include "domain/adjust_math.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace quilra {
namespace {

using Vec = std::array<double, 4>; // r, g, b, a on the 0..255 scale

// Multiplies a colour by a row-major 4x5 matrix: row i holds four channel weights at i*5..i*5+3
// and an additive offset at i*5+4, the layout matrixValues returns. Example: diag(2, 2, 2) maps
// (10, 20, 30, 255) to (20, 40, 60, 255).
Vec applyMatrix(const std::vector<double>& m, const Vec& c)
{
    Vec out{};
    for (int i = 0; i < 4; ++i)
        out[i] = m[i * 5] * c[0] + m[i * 5 + 1] * c[1] + m[i * 5 + 2] * c[2] + m[i * 5 + 3] * c[3] + m[i * 5 + 4];
    return out;
}

// Clamps to 0..255 and rounds halves upwards, so 127.5 gives 128 and -3 gives 0; drawn pixels are
// compared against this rounding.
int level(double v)
{
    return static_cast<int>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
}

// Starts from a default AdjustConfig and lets the lambda change only the fields a case needs, so
// every other setting keeps its default.
AdjustConfig with(const std::function<void(AdjustConfig&)>& set)
{
    AdjustConfig c;
    set(c);
    return c;
}

// Scales r, g and b independently and adds the same offset to each colour row; the alpha row has
// weight 1 at entry 18 and no offset, so alpha passes unchanged.
std::vector<double> diag(double r, double g, double b, double offset = 0)
{
    return {r, 0, 0, 0, offset, 0, g, 0, 0, offset, 0, 0, b, 0, offset, 0, 0, 0, 1, 0};
}

// Luminance-weighted saturation: s = 1 is the identity, s = 0 gives every colour row the same
// 0.2126/0.7152/0.0722 weights so r = g = b, and s above 1 pushes channels away from that grey.
std::vector<double> saturationMatrix(double s)
{
    const double r = 0.2126 * (1 - s), g = 0.7152 * (1 - s), b = 0.0722 * (1 - s);
    return {r + s, g, b, 0, 0, r, g + s, b, 0, 0, r, g, b + s, 0, 0, 0, 0, 0, 1, 0};
}

// The size assertion stops the test before the loop could read past a shorter vector; entries must
// then agree to 1e-9.
void expectMatrixNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "entry " << i;
}

TEST(AdjustMathMatrix, EachValueAloneBuildsItsStep)
{
    // Contrast gain is 2^(0.85 x contrast) with offset (1 - gain) x 128, which keeps level 128
    // fixed: contrast 1 gives gain about 1.80 and offset about -102.7.
    const double c1 = std::pow(2.0, 0.85);
    // The expected matrices encode these rules: exposure gain 2^exposure but stopping at 8;
    // brightness offset 55 x value; warmth and tint scale the three channels separately; fade
    // scales by 1 - 0.42 x fade and adds 128 x 0.42 x fade; saturation uses factor 1 + 1.15 x
    // value, with -1 expected to give exactly 0, a full grey, rather than -0.15.
    const struct {
        std::string name;
        AdjustConfig config;
        std::vector<double> expected;
    } cases[] = {
        {"exposure 1", with([](auto& c) { c.exposure = 1; }), diag(2, 2, 2)},
        {"exposure -1", with([](auto& c) { c.exposure = -1; }), diag(0.5, 0.5, 0.5)},
        {"contrast 1", with([](auto& c) { c.contrast = 1; }), diag(c1, c1, c1, (1 - c1) * 128)},
        {"brightness 0.5", with([](auto& c) { c.brightness = 0.5; }), diag(1, 1, 1, 27.5)},
        {"warmth 1", with([](auto& c) { c.warmth = 1; }), diag(1.28, 1.06, 0.7)},
        {"tint -1", with([](auto& c) { c.tint = -1; }), diag(0.82, 1.24, 0.84)},
        {"fade 0.5", with([](auto& c) { c.fade = 0.5; }), diag(0.79, 0.79, 0.79, 26.88)},
        {"saturation -1 is an exact grey", with([](auto& c) { c.saturation = -1; }), saturationMatrix(0)},
        {"saturation 1", with([](auto& c) { c.saturation = 1; }), saturationMatrix(2.15)},
        {"unclamped exposure 5 stops at gain 8", with([](auto& c) { c.exposure = 5; }), diag(8, 8, 8)},
        {"brightness acts before contrast", with([](auto& c) {
             // Brightness meets the pixel first, so its offset 27.5 is then multiplied by the
             // contrast gain 2^0.425, about 1.343, for a total offset of (1 - 1.343) x 128 + 1.343
             // x 27.5, about -6.93.
             c.brightness = 0.5;
             c.contrast = 0.5;
         }),
         diag(std::pow(2.0, 0.425), std::pow(2.0, 0.425), std::pow(2.0, 0.425),
              (1 - std::pow(2.0, 0.425)) * 128 + std::pow(2.0, 0.425) * 27.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = AdjustMath::matrixValues(c.config);
        ASSERT_TRUE(values.has_value());
        expectMatrixNear(*values, c.expected);
        // colorFilter must carry exactly the same 20 numbers as matrixValues, compared without any
        // tolerance.
        const auto filter = AdjustMath::colorFilter(c.config);
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(std::vector<double>(filter->matrix().begin(), filter->matrix().end()), *values);
    }
}

TEST(AdjustMathMatrix, NoneWithoutColourMatrixValues)
{
    LocalMask mask = LocalMask::radial();
    mask.exposure = 0.8;
    // Each config changes only settings outside the colour matrix (highlights, vignette, a mask's
    // own exposure, sharpness, curves), and all must give no matrix, no filter and a paint without
    // a colour filter; the default config is the all-neutral case.
    const AdjustConfig cases[] = {
        AdjustConfig{},
        with([](auto& c) { c.highlights = 0.7; }),
        with([](auto& c) {
            c.vignette = 1;
            c.vignetteMidpoint = 0.2;
        }),
        with([&](auto& c) {
            c.masks = {mask};
            c.sharpness = 1;
            c.curveMidtones = 0.3;
        }),
    };
    for (const AdjustConfig& c : cases) {
        EXPECT_FALSE(AdjustMath::matrixValues(c).has_value());
        EXPECT_FALSE(AdjustMath::colorFilter(c).has_value());
        EXPECT_FALSE(AdjustMath::photoPaint(c).colorFilter.has_value());
    }
}

// A pixel meets the steps in the reverse order of their multiplication: saturation first,
// exposure last.
TEST(AdjustMathMatrix, CombinedMatrixAppliesTheStepsInReverseOrder)
{
    const AdjustConfig config = with([](auto& c) {
        c.exposure = 0.4;
        c.contrast = -0.3;
        c.brightness = 0.2;
        c.warmth = 0.6;
        c.tint = -0.5;
        c.fade = 0.35;
        c.saturation = 0.45;
    });
    const double ge = std::pow(2.0, 0.4);
    const double gc = std::pow(2.0, 0.85 * -0.3);
    const double gf = 1 - 0.42 * 0.35;
    // Listed in the order a pixel passes through them, restating the single-value rules:
    // saturation 0.45 becomes 1 + 1.15 x 0.45 = 1.5175, and warmth 0.6 scales red by 1.168 and
    // blue by 0.82.
    const std::vector<std::vector<double>> stepsInPixelOrder = {
        saturationMatrix(1 + 1.15 * 0.45),
        diag(gf, gf, gf, 128 * 0.42 * 0.35),
        diag(1 + 0.18 * -0.5, 1 - 0.24 * -0.5, 1 + 0.16 * -0.5),
        diag(1 + 0.28 * 0.6, 1 + 0.06 * 0.6, 1 - 0.3 * 0.6),
        diag(1, 1, 1, 55 * 0.2),
        diag(gc, gc, gc, (1 - gc) * 128),
        diag(ge, ge, ge),
    };
    const auto values = AdjustMath::matrixValues(config);
    ASSERT_TRUE(values.has_value());
    // Black, white, a saturated colour and a half-transparent one; the last shows the alpha row
    // stays untouched through all seven steps.
    for (const Vec& colour : {Vec{0, 0, 0, 255}, Vec{255, 255, 255, 255}, Vec{200, 40, 90, 255}, Vec{13, 170, 240, 128}}) {
        Vec stepped = colour;
        for (const auto& step : stepsInPixelOrder)
            stepped = applyMatrix(step, stepped);
        const Vec direct = applyMatrix(*values, colour);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(direct[i], stepped[i], 1e-9);
    }
}

TEST(ColorMatrixFilter, MatchesTheUnpremultipliedReferenceOnRandomPixels)
{
    const auto m = *AdjustMath::matrixValues(with([](auto& c) {
        c.exposure = 0.6;
        c.contrast = -0.4;
        c.brightness = -0.3;
        c.tint = 0.7;
        c.saturation = 0.9;
    }));
    ColorMatrix matrix{};
    std::copy(m.begin(), m.end(), matrix.begin());
    // A fixed seed keeps the random pixels the same on every run.
    std::mt19937 rng(11);
    // Row 0 is fully opaque while the other rows get random alpha, including 0, stored
    // premultiplied as the filter receives them.
    QImage source(64, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qPremultiply(qRgba(rng() % 256, rng() % 256, rng() % 256, y == 0 ? 255 : rng() % 256)));
    QImage out;
    // Only the 50 x 12 rectangle at (8, 2) is filtered, so output pixel (x, y) comes from source
    // pixel (x + 8, y + 2).
    ColorMatrixFilter(matrix).apply(source, QRect(8, 2, 50, 12), out);
    ASSERT_EQ(out.size(), QSize(50, 12));
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb in = source.pixel(x + 8, y + 2);
            const int a = qAlpha(in);
            // The reference unpremultiplies, applies the matrix in double precision, rounds with
            // level and premultiplies again; a fully transparent pixel stays zero. Example:
            // premultiplied red 64 at alpha 128 is plain red 127.5.
            const Vec plain = a == 0 ? Vec{0, 0, 0, 0}
                                     : Vec{qRed(in) * 255.0 / a, qGreen(in) * 255.0 / a, qBlue(in) * 255.0 / a,
                                           static_cast<double>(a)};
            const Vec r = applyMatrix(m, plain);
            const QRgb px = out.pixel(x, y);
            // Alpha must come through exactly; colour channels may differ by one step because of
            // premultiplied rounding.
            ASSERT_EQ(qAlpha(px), a);
            for (int i = 0; i < 3; ++i) {
                const int expected = static_cast<int>(std::lround(level(r[i]) * a / 255.0));
                const int actual = i == 0 ? qRed(px) : i == 1 ? qGreen(px) : qBlue(px);
                ASSERT_NEAR(actual, expected, 1) << x << "," << y << " channel " << i;
            }
        }
    }
}

// --- drawing -------------------------------------------------------------------------

QImage canvasImage(int w, int h, QRgb fill = 0)
{
    // Premultiplied target; the default fill 0 is fully transparent, so anything drawn shows up in
    // the alpha channel.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QImage flatPhoto(int w, int h, QRgb colour)
{
    // Non-premultiplied, so a semi-transparent colour is stored exactly as given.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Draws the whole photo over the whole canvas the way the composer does: photo, masks, vignette.
void compose(QImage& canvas, const QImage& photo, const AdjustConfig& config, QSizeF size = {})
{
    // An empty size means drawing at the canvas's own size.
    if (size.isEmpty())
        size = canvas.size();
    QPainter p(&canvas);
    const QRectF source(photo.rect());
    AdjustMath::photoPaint(config).drawImageRect(p, photo, source, size);
    AdjustMath::paintLocalMasks(p, config, photo, size, source);
    AdjustMath::paintVignette(p, size, config);
}

void expectColourNear(QRgb actual, int r, int g, int b, int tolerance, const char* where)
{
    SCOPED_TRACE(where);
    EXPECT_NEAR(qRed(actual), r, tolerance);
    EXPECT_NEAR(qGreen(actual), g, tolerance);
    EXPECT_NEAR(qBlue(actual), b, tolerance);
}

TEST(AdjustMathCanvas, FlatColourComesOutAsTheRoundedMatrixProduct)
{
    const AdjustConfig config = with([](auto& c) {
        c.exposure = 0.3;
        c.contrast = 0.6;
        c.warmth = -0.4;
        c.fade = 0.2;
        c.saturation = -0.3;
    });
    const auto m = *AdjustMath::matrixValues(config);
    for (const Vec colour : {Vec{180, 60, 30, 255}, Vec{0, 0, 0, 255}, Vec{250, 250, 250, 255}}) {
        QImage canvas = canvasImage(30, 20);
        // A 75 x 50 flat photo is shrunk onto 30 x 20; with every source pixel equal, scaling
        // cannot change the colour, so corners and centre must all match the rounded matrix
        // product within 1.
        compose(canvas, flatPhoto(75, 50, qRgb(colour[0], colour[1], colour[2])), config);
        const Vec expected = applyMatrix(m, colour);
        for (const QPoint at : {QPoint(0, 0), QPoint(15, 10), QPoint(29, 19)}) {
            const QRgb px = canvas.pixel(at);
            expectColourNear(px, level(expected[0]), level(expected[1]), level(expected[2]), 1, "flat");
            EXPECT_EQ(qAlpha(px), 255);
        }
    }
}

TEST(AdjustMathCanvas, SemiTransparentPixelsKeepTheirAlpha)
{
    const AdjustConfig config = with([](auto& c) { c.exposure = -1; });
    QImage canvas = canvasImage(8, 8);
    // Exposure -1 halves the plain colour; the canvas holds it premultiplied at alpha 128, so it
    // is unpremultiplied before comparing with (100, 50, 20), allowing 2 for rounding in both
    // conversions.
    compose(canvas, flatPhoto(8, 8, qRgba(200, 100, 40, 128)), config);
    const QRgb px = canvas.pixel(4, 4);
    EXPECT_EQ(qAlpha(px), 128);
    const QRgb plain = qUnpremultiply(px);
    expectColourNear(plain, 100, 50, 20, 2, "halved");

    // Without a matrix nothing is filtered at all.
    QImage untouched = canvasImage(8, 8);
    compose(untouched, flatPhoto(8, 8, qRgba(200, 100, 40, 128)), AdjustConfig{});
    // With the default config the drawn pixel must equal Qt's own premultiplied conversion of the
    // colour, bit for bit.
    EXPECT_EQ(untouched.pixel(4, 4), QImage(flatPhoto(1, 1, qRgba(200, 100, 40, 128)).convertToFormat(
                                                QImage::Format_ARGB32_Premultiplied))
                                         .pixel(0, 0));
}

TEST(AdjustMathCanvas, LargeReductionsAverageInsteadOfAliasing)
{
    // A one-pixel black and white checkerboard; shrunk about 30-fold, each canvas pixel should
    // average near 127.5, whereas sampling single source pixels would give pure 0 or 255.
    QImage stripes(400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage canvas = canvasImage(13, 10);
    compose(canvas, stripes, AdjustConfig{});
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            EXPECT_NEAR(qGreen(canvas.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(AdjustMathCanvas, DrawsAtTheDevicePixelsOfAScaledPainter)
{
    // A 2x painter (as on a high-density screen) gets the photo at its device resolution.
    QImage photo(100, 50, QImage::Format_ARGB32);
    // Columns 0..50 are red and 51..99 blue, so device pixels 50 and 51 differ only if the photo
    // is drawn 1:1 at device resolution; drawn at the 50 x 25 logical size and then scaled, both
    // would come from the same logical pixel.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 50; ++y)
            photo.setPixel(x, y, x < 51 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // Both routes to a 2x device: a painter scale on a plain image, and an image with device pixel
    // ratio 2, whose pixel() still addresses physical pixels.
    for (const bool highDensityImage : {false, true}) {
        QImage canvas = canvasImage(100, 50);
        if (highDensityImage)
            canvas.setDevicePixelRatio(2);
        {
            QPainter p(&canvas);
            if (!highDensityImage)
                p.scale(2, 2);
            AdjustMath::photoPaint(AdjustConfig{}).drawImageRect(p, photo, QRectF(photo.rect()), QSizeF(50, 25));
        }
        EXPECT_EQ(canvas.pixel(50, 10), qRgb(255, 0, 0));
        EXPECT_EQ(canvas.pixel(51, 10), qRgb(0, 0, 255));
    }
}

TEST(AdjustMathCanvas, ARepaintSeesTheCurrentPixelsAndRectangle)
{
    QImage photo = flatPhoto(60, 40, qRgb(10, 20, 30));
    QImage first = canvasImage(30, 20);
    compose(first, photo, AdjustConfig{});
    EXPECT_EQ(first.pixel(5, 5), qRgb(10, 20, 30));

    photo.fill(qRgb(200, 0, 0)); // same object, new pixels
    QImage second = canvasImage(30, 20);
    compose(second, photo, AdjustConfig{});
    // The second draw of the same QImage must show its pixels as they are now, not as they were on
    // the first draw.
    EXPECT_EQ(second.pixel(5, 5), qRgb(200, 0, 0));

    // Only the right half of a two-coloured photo.
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x)
            photo.setPixel(x, y, qRgb(0, 200, 0));
    QImage third = canvasImage(30, 20);
    {
        QPainter p(&third);
        // The source rect covers only the right, green half, so the canvas must start with green
        // rather than the red left half.
        AdjustMath::photoPaint(AdjustConfig{}).drawImageRect(p, photo, QRectF(30, 0, 30, 40), QSizeF(30, 20));
    }
    EXPECT_EQ(third.pixel(0, 0), qRgb(0, 200, 0));
}

// --- masks and vignette ----------------------------------------------------------------

constexpr int greyLevel = 100;

// Feather 0 gives a hard edge, so each pixel reads either the full local value or none of it.
LocalMask radialMask(double exposure)
{
    LocalMask m = LocalMask::radial();
    m.feather = 0;
    m.exposure = exposure;
    return m;
}

// Photo and canvas share one size, so canvas coordinates are photo coordinates.
QImage maskedGrey(const AdjustConfig& config, int w = 200, int h = 100)
{
    QImage canvas = canvasImage(w, h);
    compose(canvas, flatPhoto(w, h, qRgb(greyLevel, greyLevel, greyLevel)), config);
    return canvas;
}

TEST(AdjustMathMasks, RadialCentreTakesTheLocalValuesAndTheOutsideTheGlobalOnes)
{
    // 200 x 100 canvas, radius 0.35: box 140 x 70, circular fall-off of radius 35 around (100, 50).
    const struct {
        std::string name;
        double globalExposure;
        LocalMask mask;
        int inside;
        int outside;
    } cases[] = {
        {"local exposure +1", 0, radialMask(1), 200, greyLevel},
        {"sum is clamped to 1", 0.7, radialMask(0.6), 200, level(greyLevel * std::pow(2.0, 0.7))},
        {"local value cancels the global one", -0.5, radialMask(0.5), greyLevel, level(greyLevel * std::pow(2.0, -0.5))},
        {"inverted", 0, [] {
             LocalMask m = radialMask(1);
             m.invert = true;
             return m;
         }(),
         greyLevel, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = maskedGrey(with([&](auto& cfg) {
            cfg.exposure = c.globalExposure;
            cfg.masks = {c.mask};
        }));
        expectColourNear(out.pixel(100, 50), c.inside, c.inside, c.inside, 1, "centre");
        // The corner (2, 2) is outside both the box and the circle; (150, 50) is 50 pixels right
        // of the centre, inside the 140 x 70 box but past radius 35.
        expectColourNear(out.pixel(2, 2), c.outside, c.outside, c.outside, 1, "corner");
        // Inside the guide's ellipse but outside the circle of the fall-off.
        expectColourNear(out.pixel(150, 50), c.outside, c.outside, c.outside, 1, "beyond the circle");
    }
}

TEST(AdjustMathMasks, MaskGeometryFollowsTheCanvasOnAScaledPainter)
{
    // A 200 x 100 canvas drawn at twice its size: the fall-off circle (radius 35 canvas
    // pixels around (100, 50)) covers 70 device pixels.
    QImage device = canvasImage(400, 200);
    const QImage photo = flatPhoto(200, 100, qRgb(greyLevel, greyLevel, greyLevel));
    const AdjustConfig config = with([](auto& c) { c.masks = {radialMask(1)}; });
    {
        QPainter p(&device);
        // Only the painter is scaled; the mask geometry is given in canvas units and must land at
        // twice those coordinates in device pixels.
        p.scale(2, 2);
        const QSizeF size(200, 100);
        AdjustMath::photoPaint(config).drawImageRect(p, photo, QRectF(photo.rect()), size);
        AdjustMath::paintLocalMasks(p, config, photo, size, QRectF(photo.rect()));
    }
    // Device (200, 100) is canvas (100, 50), the centre; (260, 100) is 30 canvas pixels out,
    // inside radius 35, while (290, 100) is 45 out and (200, 20) is 40 above, both outside.
    expectColourNear(device.pixel(200, 100), 200, 200, 200, 1, "centre");
    expectColourNear(device.pixel(260, 100), 200, 200, 200, 1, "30 canvas pixels out");
    expectColourNear(device.pixel(290, 100), greyLevel, greyLevel, greyLevel, 1, "45 canvas pixels out");
    expectColourNear(device.pixel(200, 20), greyLevel, greyLevel, greyLevel, 1, "above the circle");
}

TEST(AdjustMathMasks, LinearMaskAdjustsTheStartSide)
{
    LocalMask m = LocalMask::linear(); // start at 22 % of the height, end at 78 %
    m.feather = 0;
    m.contrast = 1;
    // Contrast 1 maps grey 100 to 100 x 1.8025 + (1 - 1.8025) x 128, about 77.5, which level
    // rounds to 78.
    const int contrasted = level(greyLevel * std::pow(2.0, 0.85) + (1 - std::pow(2.0, 0.85)) * 128);
    // With feather 0 the split lies half way between start and end, at y 50, and the start side
    // reaches past the start point to the top edge; invert swaps the two sides.
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        m.invert = invert;
        const QImage out = maskedGrey(with([&](auto& cfg) { cfg.masks = {m}; }));
        const int start = invert ? greyLevel : contrasted;
        const int end = invert ? contrasted : greyLevel;
        expectColourNear(out.pixel(100, 5), start, start, start, 1, "before the start");
        expectColourNear(out.pixel(100, 45), start, start, start, 1, "just above the middle");
        expectColourNear(out.pixel(100, 55), end, end, end, 1, "just below the middle");
        expectColourNear(out.pixel(100, 95), end, end, end, 1, "after the end");
    }

    // Start and end at one point: the fade runs one pixel downwards from it.
    m.invert = false;
    m.startY = m.endY = 0.5;
    const QImage point = maskedGrey(with([&](auto& cfg) { cfg.masks = {m}; }));
    expectColourNear(point.pixel(100, 20), contrasted, contrasted, contrasted, 1, "above the point");
    expectColourNear(point.pixel(100, 80), greyLevel, greyLevel, greyLevel, 1, "below the point");
}

TEST(AdjustMathMasks, FeatherSetsWhereTheFadeBegins)
{
    // Grey 100 under a local exposure of +1 (200): a pixel shows 100 + 100 x the mask's opacity.
    // Radial on 200 x 100: fall-off radius 35 around (100, 50). Linear from y 20 to y 80.
    const auto radial = [](double feather, bool invert) {
        LocalMask m = radialMask(1);
        m.feather = feather;
        m.invert = invert;
        return m;
    };
    const auto linear = [](double feather) {
        LocalMask m = LocalMask::linear();
        m.startX = m.endX = 0.5;
        m.startY = 0.2;
        m.endY = 0.8;
        m.feather = feather;
        m.exposure = 1;
        return m;
    };
    // Opacity is read at pixel centres. Example: (117, 50) has its centre 17.5 from x 100, half of
    // radius 35; with feather 1 the fade runs from 0.05 to 1, so opacity is 1 - (0.5 - 0.05) /
    // 0.95, about 0.526, giving 153, or 147 inverted. With feather 0.5 the core reaches 0.525, so
    // (128, 50) at 28.5 / 35, about 0.814, gives 1 - 0.289 / 0.475, about 0.39, hence 139.
    const struct {
        std::string name;
        LocalMask mask;
        QPoint at;
        int expected;
    } cases[] = {
        // Feather 1: opaque out to 0.05 of the radius, then a linear fade; half way out about 0.53.
        {"radial feather 1, half way out", radial(1, false), QPoint(117, 50), 153},
        {"radial feather 1 inverted, half way out", radial(1, true), QPoint(117, 50), 147},
        // Feather 0.5: opaque out to 0.525 of the radius.
        {"radial feather 0.5, inside the core", radial(0.5, false), QPoint(117, 50), 200},
        {"radial feather 0.5, in the fade", radial(0.5, false), QPoint(128, 50), 139},
        // Feather 1 on a line: stops at 0.05 and 0.95 of its length.
        {"linear feather 1, a quarter along", linear(1), QPoint(100, 35), 177},
        {"linear feather 1, the middle", linear(1), QPoint(100, 50), 149},
        {"linear feather 1, before the first stop", linear(1), QPoint(100, 22), 200},
        {"linear feather 1, after the last stop", linear(1), QPoint(100, 78), greyLevel},
    };
    // Linear example: (100, 35) has its centre at 35.5, 0.258 along the 60-pixel line from y 20;
    // (0.258 - 0.05) / 0.9 is about 0.23 of the fade, so opacity is about 0.77 and the pixel 177.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = maskedGrey(with([&](auto& cfg) { cfg.masks = {c.mask}; }));
        expectColourNear(out.pixel(c.at), c.expected, c.expected, c.expected, 2, "feathered");
    }
}

TEST(AdjustMathMasks, LaterMaskCoversEarlierAndEmptyMaskDrawsNothing)
{
    // Radial +1 then -1 on the same spot: 50 is 100 x 2^-1, so the later mask replaces the earlier
    // one, whereas adding them would have left 100.
    const QImage overlap = maskedGrey(with([](auto& cfg) { cfg.masks = {radialMask(1), radialMask(-1)}; }));
    expectColourNear(overlap.pixel(100, 50), 50, 50, 50, 1, "later mask wins");

    // A mask without local values leaves the canvas exactly as it was.
    LocalMask idle = radialMask(0);
    idle.invert = true;
    // The magenta background tells any drawn pixel apart from the grey photo; the inverted idle
    // masks cover nearly the whole canvas yet must draw nothing.
    QImage canvas = canvasImage(40, 30, qRgb(255, 0, 255));
    {
        QPainter p(&canvas);
        AdjustMath::paintLocalMasks(p, with([&](auto& cfg) { cfg.masks = {idle, idle}; }),
                                    flatPhoto(40, 30, qRgb(greyLevel, greyLevel, greyLevel)), QSizeF(40, 30), QRectF(0, 0, 40, 30));
    }
    EXPECT_EQ(canvas, canvasImage(40, 30, qRgb(255, 0, 255)));
}

TEST(AdjustMathVignette, ThresholdAndCornerOpacity)
{
    QImage none = canvasImage(100, 100);
    {
        QPainter p(&none);
        // Strength 0.001 must draw no vignette at all, so the canvas stays fully transparent.
        AdjustMath::paintVignette(p, QSizeF(100, 100), with([](auto& c) { c.vignette = 0.001; }));
    }
    EXPECT_EQ(none, canvasImage(100, 100));

    for (const double midpoint : {0.0, 0.55, 1.0}) {
        SCOPED_TRACE(midpoint);
        QImage canvas = canvasImage(100, 100);
        {
            QPainter p(&canvas);
            AdjustMath::paintVignette(p, QSizeF(100, 100), with([&](auto& c) {
                c.vignette = 1;
                c.vignetteMidpoint = midpoint;
            }));
        }
        // The inner radius grows with the midpoint within 0.05..0.85, and alpha ramps linearly
        // from there to 1, scaled by 0.92. Example: midpoint 0.55 gives inner 0.4525, corner t
        // about 0.667, ramp about 0.391 and alpha about 92; midpoint 1 gives inner 0.7, above t,
        // so alpha 0.
        const double inner = std::clamp(0.55 * midpoint + 0.15, 0.05, 0.85);
        const double t = std::hypot(49.5, 49.5) / 105.0; // the corner pixel's centre
        const double expected = 0.92 * 255 * std::clamp((t - inner) / (1 - inner), 0.0, 1.0);
        EXPECT_NEAR(qAlpha(canvas.pixel(0, 0)), expected, 2);
        EXPECT_NEAR(qAlpha(canvas.pixel(99, 99)), expected, 2);
        // The centre lies inside every inner radius tested, so it stays fully transparent.
        EXPECT_EQ(qAlpha(canvas.pixel(50, 50)), 0);
    }
}

TEST(AdjustMathCanvas, CanvasWithASideBelowOnePixelGetsNothing)
{
    LocalMask mask = radialMask(1);
    const AdjustConfig config = with([&](auto& c) {
        c.exposure = 0.5;
        c.vignette = 1;
        c.masks = {mask};
    });
    const QImage photo = flatPhoto(20, 20, qRgb(greyLevel, greyLevel, greyLevel));
    // 0.5 x 10 has one side below a pixel, while 10 x 0 and 0 x 0 are empty; all four painters
    // must leave the canvas exactly as filled.
    for (const QSizeF size : {QSizeF(0.5, 10), QSizeF(10, 0), QSizeF(0, 0)}) {
        QImage canvas = canvasImage(10, 10, qRgb(1, 2, 3));
        {
            QPainter p(&canvas);
            AdjustMath::photoPaint(config).drawImageRect(p, photo, QRectF(photo.rect()), size);
            AdjustMath::paintLocalMasks(p, config, photo, size, QRectF(photo.rect()));
            AdjustMath::paintVignette(p, size, config);
            AdjustMath::paintMaskGuides(p, size, mask);
        }
        EXPECT_EQ(canvas, canvasImage(10, 10, qRgb(1, 2, 3)));
    }
}

// --- guides ------------------------------------------------------------------------------

constexpr QRgb handleLevel = 0xFFD5A96A;

// Compares colour channels only; alpha is ignored.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QImage guidesOnBlack(int w, int h, const LocalMask& mask)
{
    // Opaque black, so any guide pixel differs from qRgb(0, 0, 0).
    QImage canvas = canvasImage(w, h, qRgb(0, 0, 0));
    QPainter p(&canvas);
    AdjustMath::paintMaskGuides(p, QSizeF(w, h), mask);
    return canvas;
}

TEST(AdjustMathGuides, RadialGuideOutlinesTheBoxWithHandlesAtCentreAndRadius)
{
    const QImage canvas = guidesOnBlack(400, 200, LocalMask::radial());
    // Box 280 x 140 around (200, 100): the radius handle sits 140 pixels right of the centre.
    EXPECT_TRUE(near(canvas.pixel(200, 100), handleLevel, 2));
    EXPECT_TRUE(near(canvas.pixel(340, 100), handleLevel, 2));
    EXPECT_TRUE(near(canvas.pixel(200, 30), 0xFFD5A96A, 90)); // top of the ellipse, outline
    // Points between the centre handle and the outline stay black, showing the guide is an
    // outline, not a filled shape.
    EXPECT_EQ(canvas.pixel(200, 60), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(300, 100), qRgb(0, 0, 0));
}

TEST(AdjustMathGuides, HandleIsAGoldDiscInsideALightRing)
{
    // On 401 x 201 the centre handle sits on the centre of pixel (200, 100).
    const QImage canvas = guidesOnBlack(401, 201, LocalMask::radial());
    EXPECT_TRUE(near(canvas.pixel(203, 100), handleLevel, 2));
    EXPECT_TRUE(near(canvas.pixel(197, 100), handleLevel, 2));
    // The antialiased ring covers its pixel row only in part, hence the wide tolerance; it
    // still tells the light ring (blue 0xDF) from the gold fill (blue 0x6A).
    for (const QPoint ring : {QPoint(205, 100), QPoint(195, 100), QPoint(200, 95), QPoint(200, 105)})
        EXPECT_TRUE(near(canvas.pixel(ring), 0xFFEDE9DF, 45)) << ring.x() << "," << ring.y();
    // From the checks above, the disc reaches at least 3 pixels from the centre and the ring at
    // least 5, while 7 pixels out is background.
    EXPECT_EQ(canvas.pixel(207, 100), qRgb(0, 0, 0));
}

TEST(AdjustMathGuides, LinearGuideHasItsLineTickAndEndHandles)
{
    LocalMask m = LocalMask::linear();
    m.startX = 0.25;
    m.startY = 0.5;
    m.endX = 0.75;
    m.endY = 0.5;
    const QImage canvas = guidesOnBlack(200, 200, m);
    // Start and end map to (50, 100) and (150, 100) on the 200 x 200 canvas, where the handles
    // must sit.
    EXPECT_TRUE(near(canvas.pixel(50, 100), handleLevel, 2));
    EXPECT_TRUE(near(canvas.pixel(150, 100), handleLevel, 2));
    EXPECT_NE(canvas.pixel(100, 85), qRgb(0, 0, 0)); // the tick crosses the middle
    EXPECT_NE(canvas.pixel(100, 115), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(100, 75), qRgb(0, 0, 0)); // and ends 18 pixels out

    // A line of no length paints without failing.
    m.endX = m.startX;
    QImage point = canvasImage(50, 50);
    QPainter p(&point);
    // Nothing is checked on the pixels; the test passes if the call returns.
    AdjustMath::paintMaskGuides(p, QSizeF(50, 50), m);
}

} // namespace
} // namespace quilra
