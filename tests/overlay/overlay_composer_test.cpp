/*
 * Tests OverlayComposer, which paints a photo with its adjustments and crop, a caption band or
 * corner box, and a watermark logo onto a canvas. The file also tests CaptionLayout's line
 * measurement and OverlayPreviewPainter's repaint decision. Render holds one default set of paint
 * inputs over a magenta background; each test changes a few fields and reads single pixels, so any
 * unpainted area shows as magenta. The later tests require the export's banded paths to give
 * byte-identical images to a single paint call: paintImage, resampleRect followed by
 * paintImageOverBase, and paintImage's callback for finished rows.
 */
#include "overlay/overlay_composer.h"

#include "domain/canvas_resample.h"
#include "overlay/caption_layout.h"
#include "platform/fonts/app_fonts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace quilra {
namespace {

constexpr int W = 1000;
constexpr int H = 600;
// With fontScale 0.03, 0.03 × 1000 = 30 pixels, which the band and box sizes below are derived
// from.
constexpr double S = 30; // caption font size: fontScale 0.03 of 1000
// A saturated blue, so both the darkening under a band and the mixing with a green logo show in
// each channel.
const QColor photoColor(40, 80, 200);

QImage solid(int w, int h, const QColor& c)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// No EXIF fields are enabled, so the only caption text is the notes, drawn in opaque white.
// `opacity` is the band's or box's opacity.
OverlayConfig caption(LayoutMode layout, double opacity)
{
    return OverlayConfig{}.copyWith({.layout = layout,
                                     .enabled = std::vector<ExifField>{},
                                     .textColorValue = 0xFFFFFFFF,
                                     .captionOpacity = opacity,
                                     .fontScale = 0.03});
}

// Defaults: a 1000 × 600 blue photo, a bottom bar at 0.6, the notes "Hi", and no logo. The canvas
// is the photo's size.
struct Render {
    QImage photo = solid(W, H, photoColor);
    AdjustConfig adjust;
    CropConfig crop;
    OverlayConfig overlay = caption(LayoutMode::barBottom, 0.6);
    ExifData exif;
    QString notes = QStringLiteral("Hi");
    QImage logo;
    WatermarkConfig watermark;
    OverlayPaintExtras extras;
    QSize canvas{W, H};

    QImage run() const
    {
        // The background is at least 1 × 1, so a zero-sized canvas still gives an image to
        // inspect. paint gets `canvas` rather than the image's size, so the two differ when a side
        // is 0.
        QImage out = solid(std::max(1, canvas.width()), std::max(1, canvas.height()), Qt::magenta);
        QPainter p(&out);
        OverlayComposer::paint(p, QSizeF(canvas), photo, adjust, crop, overlay, exif, notes, logo, watermark, extras);
        return out;
    }
};

// The photo's colour under a black band of `opacity`.
QColor banded(double opacity)
{
    // Black at `opacity` over the photo scales each channel by 1 − opacity; for example, at 0.6
    // blue 200 becomes 80.
    return QColor::fromRgbF(photoColor.redF() * (1 - opacity), photoColor.greenF() * (1 - opacity),
                            photoColor.blueF() * (1 - opacity));
}

void expectColor(const QImage& image, double x, double y, const QColor& expected, const std::string& what, int tol = 3)
{
    const QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    EXPECT_NEAR(c.red(), expected.red(), tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(c.green(), expected.green(), tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(c.blue(), expected.blue(), tol) << what << " at " << x << "," << y;
}

// Pixels of the (near-white) caption text inside `area`.
int textPixels(const QImage& image, const QRect& area)
{
    // The area is clipped to the image. Only pixels with red above 200 are counted: the photo's
    // red is 40 and a band only darkens it, so these can only be the white text.
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            n += qRed(image.pixel(x, y)) > 200 ? 1 : 0;
    return n;
}

class OverlayComposerTest : public ::testing::Test {
protected:
    // Fonts are registered once for the whole suite, before any caption is laid out.
    static void SetUpTestSuite() { registerAppFonts(); }
};

TEST_F(OverlayComposerTest, CaptionBandOrBoxPerLayout)
{
    // One line: the line box is 1.35 s high and the padding 0.7 s.
    const double band = 1.35 * S + 2 * 0.7 * S;
    const double boxInset = 0.7 * S - 0.35 * 0.7 * S;   // left/right edge of a corner box
    const double boxTop = 0.7 * S - 0.25 * 0.7 * S;     // top/bottom edge of a corner box
    const double boxHeight = 1.35 * S + 0.5 * 0.7 * S;
    struct Case {
        LayoutMode mode;
        QPointF inBand;   // background, clear of the text
        QPointF outside;  // just beyond the band or box
        QRect textArea;   // where the text must be, and nowhere else
    };
    const std::vector<Case> cases = {
        {LayoutMode::barBottom, {W - 3, H - band + 2}, {W - 3, H - band - 2}, QRect(0, H - band, W, band)},
        {LayoutMode::barTop, {W - 3, band - 2}, {W - 3, band + 2}, QRect(0, 0, W, band)},
        {LayoutMode::cornerTopLeft, {boxInset + 2, boxTop + boxHeight / 2}, {boxInset - 2, boxTop + boxHeight / 2},
         QRect(0, 0, 200, boxTop + boxHeight)},
        {LayoutMode::cornerTopRight, {W - boxInset - 2, boxTop + boxHeight / 2},
         {W - boxInset + 2, boxTop + boxHeight / 2}, QRect(W - 200, 0, 200, boxTop + boxHeight)},
        {LayoutMode::cornerBottomLeft, {boxInset + 2, H - boxTop - boxHeight / 2}, {boxInset + 2, H - boxTop + 2},
         QRect(0, H - boxTop - boxHeight, 200, boxTop + boxHeight)},
        {LayoutMode::cornerBottomRight, {W - boxInset - 2, H - boxTop - boxHeight / 2},
         {W - boxInset + 2, H - boxTop - boxHeight / 2}, QRect(W - 200, H - boxTop - boxHeight, 200, boxTop + boxHeight)},
    };
    for (const Case& c : cases) {
        Render r;
        r.overlay = caption(c.mode, 0.6);
        const QImage out = r.run();
        const std::string what = layoutModeName(c.mode).toStdString();
        expectColor(out, c.inBand.x(), c.inBand.y(), banded(0.6), what + " band");
        expectColor(out, c.outside.x(), c.outside.y(), photoColor, what + " outside");
        const int inside = textPixels(out, c.textArea);
        EXPECT_GT(inside, 30) << what;
        // The count over the whole image must equal the count inside the area, so no text may fall
        // outside it.
        EXPECT_EQ(textPixels(out, out.rect()), inside) << what << ": text outside its area";
    }
}

TEST_F(OverlayComposerTest, FontSizeFollowsTheCanvasWithinLimits)
{
    // fontScale 0.016: 5000 wide gives 72 (not 80), 400 wide gives 10 (not 6.4); the bar
    // is one line box plus padding: 2.75 × the size.
    struct Case {
        int w;
        double size;
    };
    // The size is 0.016 × width: 80 is capped at 72, 6.4 is raised to 10, and 24 passes unchanged.
    // The bar is 1.35 + 2 × 0.7 = 2.75 sizes high, probed 1.5 pixels either side of its edge.
    for (const Case& c : std::vector<Case>{{5000, 72}, {400, 10}, {1500, 24}}) {
        Render r;
        r.photo = solid(c.w, 300, photoColor);
        r.canvas = QSize(c.w, 300);
        r.overlay = caption(LayoutMode::barTop, 0.6).copyWith({.fontScale = 0.016});
        const QImage out = r.run();
        const double band = 2.75 * c.size;
        expectColor(out, c.w - 3, band - 1.5, banded(0.6), "band at " + std::to_string(c.w));
        expectColor(out, c.w - 3, band + 1.5, photoColor, "below band at " + std::to_string(c.w));
    }
}

TEST_F(OverlayComposerTest, TextShadowOnlyOnFaintBackgrounds)
{
    // A shadow shows as pixels darker than the band around the glyphs.
    struct Case {
        double opacity;
        bool shadow;
    };
    // Shadows are expected at opacities 0 and 0.1 but not at 0.15 or above.
    for (const Case& c : std::vector<Case>{{0.0, true}, {0.1, true}, {0.15, false}, {0.6, false}}) {
        Render r;
        r.overlay = caption(LayoutMode::barBottom, c.opacity);
        r.notes = QStringLiteral("Shadow test WWW");
        const QImage out = r.run();
        const QColor band = banded(c.opacity);
        int darker = 0;
        // Scans the left 400 × bottom 90 pixels, where the text sits, counting pixels whose blue
        // is more than 12 below the band's blue. At opacity 0 the band colour is the photo's own,
        // so the threshold is blue 188.
        for (int y = H - 90; y < H; ++y)
            for (int x = 0; x < 400; ++x)
                darker += qBlue(out.pixel(x, y)) < band.blue() - 12 ? 1 : 0;
        EXPECT_EQ(darker > 50, c.shadow) << "opacity " << c.opacity << ": " << darker << " darker pixels";
        // A corner away from the text must still show the plain band colour.
        expectColor(out, W - 3, H - 3, band, "band colour");
    }
}

TEST_F(OverlayComposerTest, LogoFillsItsBox)
{
    // The box is 0.2 × 1000 = 200 wide at (0.5 × 1000, 0.25 × 600) = (500, 150). A 100 × 50 logo
    // has aspect 2, so the box is 100 high and spans 500–700 by 150–250.
    const WatermarkConfig placed = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::bundled, .offsetX = 0.5, .offsetY = 0.25, .widthFraction = 0.2, .opacity = 1});
    const QColor green(0, 255, 0);
    struct Case {
        const char* what;
        QImage logo;
        WatermarkConfig config;
        QPointF inside;
        QColor insideColor;
        QPointF outside;
    };
    // Half opacity averages photo and green: (20, 167, 100). The 10 × 100 logo gives a 200 × 2000
    // box; its offsetY of 0.9 is pushed to 0, so the box starts at the top and covers the last
    // row, while x = 480 lies left of it. The 4000 × 2000 logo has the same aspect, so it gets the
    // same 200 × 100 box.
    const std::vector<Case> cases = {
        {"opaque box 200 x 100 at 500, 150", solid(100, 50, green), placed, {502, 152}, green, {497, 152}},
        {"box bottom edge", solid(100, 50, green), placed, {698, 248}, green, {698, 252}},
        {"half opacity", solid(100, 50, green), placed.copyWith({.opacity = 0.5}), {600, 200},
         QColor((40 + 0) / 2, (80 + 255) / 2, (200 + 0) / 2), {400, 200}},
        {"source none draws no logo", solid(100, 50, green), placed.copyWith({.source = WatermarkSource::none}),
         {600, 200}, photoColor, {400, 200}},
        {"a tall logo starts at the top and runs off the bottom", solid(10, 100, green),
         placed.copyWith({.offsetY = 0.9}), {600, H - 1}, green, {480, 5}},
        {"a large logo is shrunk into its box", solid(4000, 2000, green), placed, {600, 200}, green, {400, 200}},
    };
    for (const Case& c : cases) {
        Render r;
        // Notes are cleared so no caption band covers the probe points.
        r.notes.clear();
        r.logo = c.logo;
        r.watermark = c.config;
        const QImage out = r.run();
        expectColor(out, c.inside.x(), c.inside.y(), c.insideColor, std::string(c.what) + " inside");
        expectColor(out, c.outside.x(), c.outside.y(), photoColor, std::string(c.what) + " outside");
    }
}

TEST_F(OverlayComposerTest, WatermarkHandlesOnlyWhenAsked)
{
    Render r;
    r.notes.clear();
    r.logo = solid(100, 100, Qt::green);
    // Aspect 1 and a width of 0.1 give a 100 × 100 box at (100, 60); point (205, 165) lies outside
    // the box but inside the handle square.
    r.watermark = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::file, .offsetX = 0.1, .offsetY = 0.1, .widthFraction = 0.1, .opacity = 1});
    // Box 100 x 100 at (100, 60): the handle square is centred on (200, 160).
    expectColor(r.run(), 205, 165, photoColor, "no handle");
    r.extras.showWatermarkHandles = true;
    const QImage out = r.run();
    expectColor(out, 205, 165, QColor::fromRgba(0xFFD5A96A), "handle");
    // A point on the box's top edge must show the handle colour, compared with a tolerance of 60
    // rather than 3.
    expectColor(out, 150, 60, QColor::fromRgba(0xFFD5A96A), "outline", 60);
}

TEST_F(OverlayComposerTest, DegenerateCanvasesPaintNothingOrStayInside)
{
    // With either side 0, paint must leave the whole 1-pixel-thick background magenta.
    for (const QSize size : {QSize(0, 600), QSize(1000, 0)}) {
        Render r;
        r.canvas = size;
        const QImage out = r.run();
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out.pixelColor(x, y), QColor(Qt::magenta));
    }
    // A canvas 5 pixels wide with a logo and a caption still paints the photo.
    Render r;
    r.canvas = QSize(5, 40);
    r.logo = solid(50, 50, Qt::green);
    r.watermark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const QImage out = r.run();
    // The bottom-left area must be painted over, even with a logo and a bottom caption on a
    // 5-pixel canvas.
    EXPECT_NE(out.pixelColor(2, 39), QColor(Qt::magenta));
}

TEST_F(OverlayComposerTest, CropIsStretchedOverTheCanvas)
{
    // Left half red, right half blue; a square crop with centerX 0 keeps only red.
    QImage photo = solid(400, 200, Qt::blue);
    {
        QPainter p(&photo);
        p.fillRect(0, 0, 200, 200, Qt::red);
    }
    Render r;
    r.photo = photo;
    r.notes.clear();
    // The square crop of a 400 × 200 photo is 200 × 200. centerX 0 puts it against the left edge,
    // so it covers only the red half.
    r.crop = CropConfig{}.copyWith({.preset = CropAspectPreset::instagramSquare, .centerX = 0});
    EXPECT_EQ(OverlayComposer::outputSize(photo, r.crop), QSizeF(200, 200));
    // The 200 × 200 crop is then painted onto a 100 × 100 canvas. Pixel x = 95 near the right edge
    // must still be red, so no blue from beyond the crop is drawn.
    r.canvas = QSize(100, 100);
    const QImage out = r.run();
    expectColor(out, 95, 50, Qt::red, "right edge of the crop");
}

TEST(CaptionLayoutTest, LinesBreakAndMeasureAlikeAtEverySize)
{
    registerAppFonts();
    const QString text = QStringLiteral("Morning walk by the sea\nCamera: Nikon Z 6  |  Lens: 24-70 mm f/4  |  "
                                        "Shutter: 1/250 s  |  Aperture: f/8  |  ISO: 100");
    const QFont font = captionQFont(CaptionFont::inter, QFont::Medium);
    // The large layout is the small one scaled by 4.7 in both font size and width. Exact ratios of
    // height and width mean the text breaks into the same lines at both sizes. The small height of
    // three lines × 1.35 × 10 shows the line height is 1.35 × the font size.
    const CaptionLayout small(text, font, 10, 300);
    const CaptionLayout large(text, font, 47, 300 * 4.7);
    EXPECT_NEAR(small.height(), 1.35 * 10 * 3, 1e-9); // the notes line, then two wrapped lines
    EXPECT_NEAR(large.height() / small.height(), 4.7, 1e-9);
    EXPECT_NEAR(large.width() / small.width(), 4.7, 1e-6);
    EXPECT_LE(small.width(), 300);
}

TEST(OverlayPreviewPainterTest, RepaintsOnlyWhenSomethingChanged)
{
    OverlayPreviewPainter::Inputs in;
    in.photo = solid(10, 10, Qt::red);
    in.watermark = solid(4, 4, Qt::green);
    const OverlayPreviewPainter first(in);
    // An identical copy of the inputs must not trigger a repaint.
    EXPECT_FALSE(OverlayPreviewPainter(in).shouldRepaint(first));

    // Applies one edit to a copy of the inputs and asks whether a painter built from it would
    // repaint over `first`.
    auto changed = [&](auto edit) {
        OverlayPreviewPainter::Inputs next = in;
        edit(next);
        return OverlayPreviewPainter(next).shouldRepaint(first);
    };
    // A freshly built image counts as changed even with equal pixels, while a QImage copy sharing
    // the same data does not. The image is compared by identity, not by content.
    EXPECT_TRUE(changed([](auto& n) { n.photo = solid(10, 10, Qt::red); }));  // another image, same pixels
    EXPECT_TRUE(changed([](auto& n) { n.watermark = QImage(); }));
    EXPECT_TRUE(changed([](auto& n) { n.notes = QStringLiteral("x"); }));
    EXPECT_TRUE(changed([](auto& n) { n.adjust.exposure = 0.1; }));
    EXPECT_TRUE(changed([](auto& n) { n.crop.zoom = 2; }));
    EXPECT_TRUE(changed([](auto& n) { n.overlay.showLabels = false; }));
    EXPECT_TRUE(changed([](auto& n) { n.exif.camera = QStringLiteral("X"); }));
    EXPECT_TRUE(changed([](auto& n) { n.watermarkConfig.opacity = 0.5; }));
    EXPECT_TRUE(changed([](auto& n) { n.extras.showMaskGuides = true; }));
    EXPECT_TRUE(changed([](auto& n) { n.extras.guideMask = LocalMask{}; }));
    EXPECT_FALSE(changed([](auto& n) { n.photo = QImage(n.photo); })); // a shared copy
}

} // namespace
} // namespace quilra

namespace quilra {
namespace {

// A smooth photo as a decoder gives it (RGBA8888, opaque), so that every adjustment and
// gradient step shows in the pixels.
QImage gradientPhoto(int w, int h)
{
    // Pixel bytes are written in R, G, B, A order to match Format_RGBA8888. Red and green ramp
    // across x and y, for example 700 × 255 / 701 = 254. Blue wraps every 256 steps of x + y, and
    // alpha is 255 everywhere.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[4 * x] = uchar(x * 255 / w);
            line[4 * x + 1] = uchar(y * 255 / h);
            line[4 * x + 2] = uchar((x + y) % 256);
            line[4 * x + 3] = 255;
        }
    }
    return image;
}

LocalMask radialMask(double cx, double cy, bool invert)
{
    // A radial mask at (cx, cy) that brightens by 0.4 and cools by 0.3. `invert` flips which side
    // of the mask is affected.
    LocalMask m = LocalMask::radial();
    m.centerX = cx;
    m.centerY = cy;
    m.invert = invert;
    m.exposure = 0.4;
    m.warmth = -0.3;
    return m;
}

LocalMask linearMask()
{
    // A linear mask with LocalMask::linear()'s default geometry that darkens by 0.3 and adds
    // contrast.
    LocalMask m = LocalMask::linear();
    m.exposure = -0.3;
    m.contrast = 0.25;
    return m;
}

// The export's parallel paint must give exactly what one painter over the whole canvas gives.
TEST_F(OverlayComposerTest, PaintingAnImageInBandsMatchesOnePainter)
{
    // The cases build on each other: colour adjustments alone, then two radial masks (one
    // inverted) with a vignette, then a linear mask between two radial ones, then a linear mask
    // first.
    AdjustConfig colour;
    colour.exposure = 0.3;
    colour.contrast = 0.2;
    colour.fade = 0.1;
    AdjustConfig radial = colour;
    radial.masks = {radialMask(0.3, 0.4, false), radialMask(0.6, 0.7, true)};
    radial.vignette = 0.6;
    AdjustConfig mixed = radial;
    mixed.masks = {radialMask(0.5, 0.2, false), linearMask(), radialMask(0.4, 0.8, false)};
    AdjustConfig linearFirst;
    linearFirst.masks = {linearMask(), radialMask(0.5, 0.5, false)};
    linearFirst.vignette = 0.3;
    struct Case {
        const char* what;
        AdjustConfig adjust;
        CropConfig crop;
    };
    const Case cases[] = {
        {"nothing to adjust", AdjustConfig{}, CropConfig{}},
        {"colour matrix, cropped", colour, CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait})},
        {"radial masks and vignette", radial, CropConfig{}},
        {"a linear mask between radial ones", mixed, CropConfig{}},
        {"a linear mask first", linearFirst, CropConfig{}},
    };
    const QImage photo = gradientPhoto(701, 523);
    // White at alpha 160, so the logo blends with what is beneath it rather than covering it.
    QImage logo = solid(120, 60, QColor(255, 255, 255, 160));
    const WatermarkConfig watermark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const OverlayConfig overlay = caption(LayoutMode::cornerBottomLeft, 0.5);
    for (const Case& c : cases) {
        // Both paths use the crop's floating-point output size rounded to whole pixels.
        const QSizeF size = OverlayComposer::outputSize(photo, c.crop);
        const QSize pixels(qRound(size.width()), qRound(size.height()));
        QImage one = solid(pixels.width(), pixels.height(), Qt::black);
        {
            QPainter p(&one);
            OverlayComposer::paint(p, QSizeF(pixels), photo, c.adjust, c.crop, overlay, ExifData{},
                                   QStringLiteral("Hi"), logo, watermark);
        }
        // `banded` is left unfilled. Equality with `one` relies on paintImage filling every pixel
        // itself, starting from the black background it is given.
        QImage banded(pixels, QImage::Format_ARGB32_Premultiplied);
        OverlayComposer::paintImage(banded, Qt::black, photo, c.adjust, c.crop, overlay, ExifData{},
                                    QStringLiteral("Hi"), logo, watermark);
        // QImage's == compares pixels, so this requires every byte of both images to agree.
        EXPECT_TRUE(banded == one) << c.what;
    }
}


// A linear mask's rows that its gradient leaves untouched, or keeps at full strength, are
// painted without it: on tall canvases, where a row's step along the gradient is small,
// the rows next to those must still come out as one painter gives them.
TEST_F(OverlayComposerTest, LinearMasksInBandsMatchOnePainterRowForRow)
{
    const auto linear = [](double sx, double sy, double ex, double ey, double feather, bool invert) {
        LocalMask m = linearMask();
        // A −1 exposure over a near-white photo makes even a slight leftover effect of the mask
        // change pixel bytes.
        m.exposure = -1; // darkens a bright photo far: the faintest trace of the layer shows
        m.startX = sx;
        m.startY = sy;
        m.endX = ex;
        m.endY = ey;
        m.feather = feather;
        m.invert = invert;
        return m;
    };
    struct Case {
        const char* what;
        LocalMask mask;
    };
    // The cases cover a gradient running down, one running up and inverted, zero and full feather,
    // a slanted gradient, and a gradient whose start and end coincide.
    const Case cases[] = {
        {"top to bottom", linear(0.5, 0.22, 0.5, 0.78, 0.45, false)},
        {"bottom to top, inverted", linear(0.5, 0.9, 0.5, 0.1, 0.45, true)},
        {"no feather", linear(0.5, 0.3, 0.5, 0.6, 0, false)},
        {"full feather", linear(0.5, 0.1, 0.5, 0.95, 1, false)},
        {"slanted", linear(0.1, 0.2, 0.9, 0.7, 0.3, false)},
        {"start and end in one place", linear(0.5, 0.5, 0.5, 0.5, 0.45, false)},
    };
    // A narrow, very tall, near-white photo, so each row moves only a small step along the
    // vertical gradients.
    const QImage photo = solid(97, 4000, QColor(250, 245, 235));
    for (const Case& c : cases) {
        AdjustConfig adjust;
        adjust.masks = {c.mask};
        const QSize pixels = photo.size();
        QImage one = solid(pixels.width(), pixels.height(), Qt::black);
        {
            QPainter p(&one);
            OverlayComposer::paint(p, QSizeF(pixels), photo, adjust, CropConfig{}, OverlayConfig{}, ExifData{},
                                   QString(), QImage(), WatermarkConfig{});
        }
        QImage banded(pixels, QImage::Format_ARGB32_Premultiplied);
        OverlayComposer::paintImage(banded, Qt::black, photo, adjust, CropConfig{}, OverlayConfig{}, ExifData{},
                                    QString(), QImage(), WatermarkConfig{});
        // Rows are compared one by one so a mismatch names its case and row. ASSERT stops at the
        // first bad row instead of reporting thousands.
        for (int y = 0; y < pixels.height(); ++y)
            ASSERT_EQ(std::memcmp(banded.constScanLine(y), one.constScanLine(y), std::size_t(banded.bytesPerLine())), 0)
                << c.what << ", row " << y;
    }
}

// The export paints over the photo's own pixels, band by band, instead of a canvas of its
// own: the same pixels for every kind of layer, on a photo as decoded (opaque RGBA, made
// over in place), one with transparency and a crop's resampled copy.
TEST_F(OverlayComposerTest, PaintingOverThePhotoItselfMatchesPaintingACanvas)
{
    AdjustConfig masks;
    masks.exposure = 0.2;
    masks.warmth = 0.3;
    masks.masks = {radialMask(0.5, 0.2, false), linearMask(), radialMask(0.4, 0.8, true)};
    masks.vignette = 0.5;
    AdjustConfig linearOnly;
    linearOnly.masks = {linearMask()};
    // Alpha runs through every value from 0 to 255 as (x + 3y) % 256, including fully transparent
    // pixels.
    QImage seeThrough = gradientPhoto(640, 300);
    for (int y = 0; y < seeThrough.height(); ++y) {
        for (int x = 0; x < seeThrough.width(); ++x)
            seeThrough.scanLine(y)[4 * x + 3] = uchar((x + 3 * y) % 256);
    }
    struct Case {
        const char* what;
        QImage photo;
        AdjustConfig adjust;
        CropConfig crop;
    };
    const Case cases[] = {
        {"opaque, masks of every kind", gradientPhoto(701, 523), masks, CropConfig{}},
        {"opaque, a linear mask alone", gradientPhoto(333, 200), linearOnly, CropConfig{}},
        {"with transparency", seeThrough, masks, CropConfig{}},
        {"cropped", gradientPhoto(701, 523), masks,
         CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait})},
        {"nothing to adjust", gradientPhoto(130, 70), AdjustConfig{}, CropConfig{}},
    };
    const QImage logo = solid(120, 60, QColor(255, 255, 255, 160));
    const WatermarkConfig watermark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const OverlayConfig overlay = caption(LayoutMode::barBottom, 0.5);
    for (const Case& c : cases) {
        const QSizeF size = OverlayComposer::outputSize(c.photo, c.crop);
        const QSize pixels(qRound(size.width()), qRound(size.height()));
        // Reference: the photo painted onto a canvas of its own.
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        OverlayComposer::paintImage(canvas, Qt::black, c.photo, c.adjust, c.crop, overlay, ExifData{},
                                    QStringLiteral("Hi"), logo, watermark);
        // The copy keeps `c.photo` intact for sourceRect and the checks below. Its pixel address
        // is recorded before it is moved into resampleRect.
        QImage photo = c.photo.copy();
        const uchar* const photoPixels = photo.constBits();
        QImage over = resampleRect(std::move(photo), OverlayComposer::sourceRect(c.photo, c.crop), pixels);
        // When no resize is needed and the sample pixels at (0,0) and (1,1) are opaque, the result
        // must reuse the copy's buffer. The transparent and cropped cases skip this check.
        if (c.photo.size() == pixels && c.photo.pixel(0, 0) >> 24 == 255 && c.photo.pixel(1, 1) >> 24 == 255)
            EXPECT_EQ(over.constBits(), photoPixels) << c.what << ": made over in place";
        // The base already holds the cropped photo, so this call paints only the adjustments,
        // caption and logo over it.
        OverlayComposer::paintImageOverBase(over, Qt::black, c.adjust, overlay, ExifData{}, QStringLiteral("Hi"),
                                            logo, watermark);
        EXPECT_TRUE(over == canvas) << c.what;
    }
}

// Rows the paint declares final (for the encoder to take at once) must never change again:
// the caption and logo, painted last, stay below them wherever they sit.
TEST_F(OverlayComposerTest, RowsDeclaredFinalNeverChangeAfterwards)
{
    struct Case {
        const char* what;
        OverlayConfig overlay;
        double logoY;
    };
    // Each case pairs a caption layout with a logo height, including shadowed text and a logo at
    // the very bottom.
    const Case cases[] = {
        {"bar at the bottom", caption(LayoutMode::barBottom, 0.6), 0.95},
        {"bar at the top", caption(LayoutMode::barTop, 0.6), 0.95},
        {"shadowed corner text, logo near the top", caption(LayoutMode::cornerBottomRight, 0.0), 0.1},
        {"boxed corner text at the top", caption(LayoutMode::cornerTopLeft, 0.5), 0.9},
        {"shadowed text low in the corner", caption(LayoutMode::cornerBottomLeft, 0.1), 1.0},
    };
    AdjustConfig adjust;
    adjust.exposure = 0.2;
    adjust.masks = {linearMask(), radialMask(0.5, 0.5, false)};
    adjust.vignette = 0.4;
    const QImage photo = gradientPhoto(900, 1300);
    const QImage logo = solid(120, 60, QColor(255, 255, 255, 160));
    for (const Case& c : cases) {
        const WatermarkConfig watermark =
            WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled, .offsetX = 0.5, .offsetY = c.logoY});
        QImage canvas(photo.size(), QImage::Format_ARGB32_Premultiplied);
        QImage seen(photo.size(), QImage::Format_ARGB32_Premultiplied);
        // The mutex serialises callback calls that may overlap, guarding `told`, `seen` and
        // `ordered`.
        std::mutex mutex;
        int told = 0;
        bool ordered = true;
        OverlayComposer::paintImage(canvas, Qt::black, photo, adjust, CropConfig{}, c.overlay, ExifData{},
                                    QStringLiteral("Morning walk\nsecond line"), logo, watermark, [&](int rows) {
                                        std::lock_guard lock(mutex);
                                        // `rows` counts finished rows from the top. Each call must
                                        // report more than the last and no more than the canvas
                                        // height.
                                        ordered = ordered && rows > told && rows <= canvas.height();
                                        // Only the newly finished rows are copied, as they are at
                                        // that moment. If anything painted later changed them,
                                        // `seen` would differ from the final canvas.
                                        for (int y = told; y < rows; ++y)
                                            std::memcpy(seen.scanLine(y), canvas.constScanLine(y),
                                                        std::size_t(canvas.bytesPerLine()));
                                        told = std::max(told, rows);
                                    });
        EXPECT_TRUE(ordered) << c.what;
        // The last call must have declared every row finished.
        ASSERT_EQ(told, canvas.height()) << c.what;
        EXPECT_TRUE(seen == canvas) << c.what;
    }
}

} // namespace
} // namespace quilra
