#include "overlay/overlay_renderer.h"

#include "domain/adjust_engine.h"
#include "domain/adjust_math.h"
#include "domain/state_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/fonts/app_fonts.h"
#include "support/await.h"
#include "support/every_setting.h"
#include "support/fixtures.h"
#include "support/jpeg_inspect.h"
#include "support/override_scope.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"

#include <QBuffer>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quilra {
namespace {

using test::await;

struct Rgb {
    int r, g, b;
};

PixelImage halves(int w, int h, Rgb left, Rgb right)
{
    PixelImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const Rgb c = x < w / 2 ? left : right;
            p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b), p[3] = 255;
        }
    return image;
}

// Fine detail that a JPEG round trip cannot keep exactly.
PixelImage noise(int w, int h)
{
    PixelImage image(w, h);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                p[c] = std::uint8_t(seed >> 24);
            }
            p[3] = 255;
        }
    return image;
}

QByteArray jpeg(const PixelImage& image)
{
    return encodeJpeg(image, 95);
}

PixelImage decoded(const QByteArray& bytes)
{
    std::optional<PixelImage> image = decode(bytes);
    if (!image)
        throw std::runtime_error("not an image");
    return *image;
}

void expectNear(const std::uint8_t* p, Rgb c, const std::string& what, int tol = 6)
{
    EXPECT_NEAR(p[0], c.r, tol) << what;
    EXPECT_NEAR(p[1], c.g, tol) << what;
    EXPECT_NEAR(p[2], c.b, tol) << what;
}

OverlayConfig noCaption()
{
    return OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}});
}

AdjustConfig withHighlights(double v)
{
    AdjustConfig a;
    a.highlights = v;
    return a;
}

class OverlayRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerAppFonts(); }

    QByteArray compose(const QByteArray& source, const AdjustConfig& adjust = {}, const CropConfig& crop = {},
                       const WatermarkConfig& watermark = {}, std::optional<QImage> logo = std::nullopt,
                       const OverlayConfig& overlay = noCaption(), const QString& notes = {})
    {
        return await(renderer.composeJpeg(adjust, overlay, crop, ExifData{}, notes, source, std::move(logo), watermark));
    }

    OverlayRenderer renderer;
};

TEST_F(OverlayRendererTest, ColourOnlySettingsSkipThePixelStage)
{
    const QByteArray source = jpeg(noise(64, 48));
    AdjustConfig colour;
    colour.exposure = 0.3;
    colour.saturation = -0.2;
    AdjustConfig withPixelStage = colour;
    withPixelStage.highlights = 0.005; // needs the pixel stage, changes no pixel there
    ASSERT_TRUE(withPixelStage.needsPixelOps());

    const QByteArray direct = compose(source, colour);
    // The pixel stage re-encodes the photo once more, which a noisy photo shows.
    EXPECT_NE(compose(source, withPixelStage), direct);
    EXPECT_EQ(compose(source, colour), direct);
}

TEST_F(OverlayRendererTest, PixelStageExportsTheWholeAdjustedPhotosPixels)
{
    // Whatever the crop, the export must be exactly the one made from the whole photo
    // adjusted by the engine and re-encoded at quality 95: the engine's neighbourhood
    // passes and the JPEG blocks at the crop's edges see the photo beyond the crop.
    const QByteArray source = jpeg(noise(256, 157));
    AdjustConfig neighbourhood;
    neighbourhood.highlights = -0.5;
    neighbourhood.texture = 0.4;
    neighbourhood.clarity = 0.6;
    neighbourhood.sharpness = 0.5;
    // Every other tone setting, and the negative clarity whose blur reaches furthest.
    AdjustConfig widest;
    widest.shadows = 0.4;
    widest.vibrance = 0.3;
    widest.curveShadows = 0.1;
    widest.curveWhites = -0.1;
    widest.hsl[HslBand::blues] = HslBandValues{0.2, 0.3, -0.1};
    widest.dehaze = 0.3;
    widest.texture = -0.5;
    widest.clarity = -0.7;
    widest.sharpness = 0.8;
    const std::vector<CropConfig> crops = {
        CropConfig{}.copyWith(
            {.preset = CropAspectPreset::free, .freeLeft = 0.3, .freeTop = 0.27, .freeWidth = 0.41, .freeHeight = 0.5}),
        CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait, .centerX = 0.7, .zoom = 1.6}),
        CropConfig{}.copyWith({.preset = CropAspectPreset::free, .freeLeft = 0.6, .freeTop = 0.6, .freeWidth = 0.4, .freeHeight = 0.4}),
        CropConfig{},
        // Left edge on the block grid, canvas a little wider than the crop: the canvas also
        // reads the column just left of the crop.
        CropConfig{}.copyWith({.preset = CropAspectPreset::free, .freeLeft = 0.0625, .freeTop = 0.1,
                               .freeWidth = 100.5 / 256, .freeHeight = 0.5}),
    };
    for (const AdjustConfig& pixelOnly : {neighbourhood, widest}) {
        ASSERT_FALSE(AdjustMath::colorFilter(pixelOnly).has_value());
        const QByteArray wholeAdjusted = encodeJpeg(AdjustEngine::apply(decoded(source), pixelOnly), 95);
        for (const CropConfig& crop : crops)
            EXPECT_EQ(compose(source, pixelOnly, crop), compose(wholeAdjusted, {}, crop))
                << cropAspectPresetName(crop.preset).toStdString() << ", clarity " << pixelOnly.clarity;
    }
}

TEST_F(OverlayRendererTest, RawFilesExportTheirLargestEmbeddedJpeg)
{
    test::TiffBuilder builder;
    auto ifd0 = builder.ifd();
    auto preview = builder.ifd();
    ifd0->blob(513, 514, test::makeJpeg(160, 120));
    preview->blob(273, 279, test::makeJpeg(640, 424));
    ifd0->child(330, preview);
    const QByteArray raw = builder.build(ifd0) + QByteArray(4096, '\x5a');

    const PixelImage out = decoded(compose(raw, withHighlights(0.4)));
    EXPECT_EQ(out.width(), 640);
    EXPECT_EQ(out.height(), 424);
}

TEST_F(OverlayRendererTest, CanvasSidesRoundHalfAwayFromZero)
{
    // A free crop of 1200.5 x 800.4 photo pixels.
    const QByteArray source = jpeg(halves(2401, 1000, {200, 30, 30}, {30, 30, 200}));
    const CropConfig crop = CropConfig{}.copyWith(
        {.preset = CropAspectPreset::free, .freeLeft = 0, .freeTop = 0, .freeWidth = 0.5, .freeHeight = 0.8004});
    const PixelImage out = decoded(compose(source, {}, crop));
    EXPECT_EQ(out.width(), 1201);
    EXPECT_EQ(out.height(), 800);
}

TEST_F(OverlayRendererTest, LogoFromSettingsOrLeftOut)
{
    const QByteArray source = jpeg(halves(400, 300, {60, 60, 60}, {60, 60, 60}));
    const WatermarkConfig bundled = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::bundled, .offsetX = 0.25, .offsetY = 0.2, .widthFraction = 0.5, .opacity = 1});

    // The built-in logo (a gold tile) fills 200 x 200 at (100, 60).
    const PixelImage withLogo = decoded(compose(source, {}, {}, bundled));
    const std::uint8_t* tile = withLogo.pixel(120, 200);
    EXPECT_GT(tile[0], 150);
    EXPECT_GT(tile[0], tile[2] + 40);
    expectNear(withLogo.pixel(90, 200), {60, 60, 60}, "left of the logo");
    expectNear(withLogo.pixel(200, 50), {60, 60, 60}, "above the logo");

    // A passed logo is used as it is.
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const PixelImage passed = decoded(compose(source, {}, {}, bundled, red));
    expectNear(passed.pixel(200, 160), {255, 0, 0}, "passed logo");

    // A logo file that is gone exports as if no logo were set.
    const WatermarkConfig gone = bundled.copyWith(
        {.source = WatermarkSource::file, .filePath = QStringLiteral("/nonexistent/logo.png")});
    const QByteArray none = compose(source, {}, {}, WatermarkConfig{});
    EXPECT_EQ(compose(source, {}, {}, gone), none);
    EXPECT_EQ(compose(source, {}, {}, bundled.copyWith({.source = WatermarkSource::file, .clearFilePath = true})), none);

    // Only a regular file is a logo: anything else at the path exports without one.
    test::TempDir tmp;
    const QString folder = tmp.mkdir(QStringLiteral("logo.png"));
    const QString fifo = tmp.file(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dangling = tmp.file(QStringLiteral("dangling.png"));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("removed.png")), dangling));
    for (const QString& path : {folder, fifo, dangling}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(compose(source, {}, {}, bundled.copyWith({.source = WatermarkSource::file, .filePath = path})), none);
    }
}

TEST_F(OverlayRendererTest, AnExportWiderThanAJpegHoldsFailsNamingTheLimit)
{
    QImage wide(65501, 2, QImage::Format_RGB32);
    wide.fill(Qt::darkGray);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(wide.save(&buffer, "PNG"));
    try {
        compose(png);
        ADD_FAILURE() << "a 65501 pixels wide export was written";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("65501 × 2 pixels"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("at most 65,500 pixels"));
    }
}

TEST_F(OverlayRendererTest, UndecodableInputFails)
{
    EXPECT_THROW(compose(QByteArray("this is not an image at all, just text")), CodecError);
    EXPECT_THROW(compose(QByteArray()), CodecError);

    test::TempDir tmp;
    const WatermarkConfig broken = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::file, .filePath = tmp.write(QStringLiteral("logo.png"), "\x89PNG broken")});
    EXPECT_THROW(compose(jpeg(halves(40, 30, {1, 2, 3}, {1, 2, 3})), {}, {}, broken), CodecError);
}

TEST_F(OverlayRendererTest, ExportIsBaselineFullChromaWithoutMetadata)
{
    // The source carries EXIF; the export must not.
    test::TiffBuilder builder;
    auto ifd0 = builder.ifd();
    ifd0->ascii(0x010F, "Maker");
    const QByteArray source = test::jpegWithExif(jpeg(noise(64, 48)), builder.build(ifd0));
    const QByteArray out = compose(source, {}, {}, {}, std::nullopt, OverlayConfig{}, QStringLiteral("Caption"));

    // Baseline, 8 bits, Y/Cb/Cr at 1×1, the scaled standard tables, JFIF as the only metadata.
    EXPECT_EQ(test::encodingMismatch(out, 92), "");
}

TEST_F(OverlayRendererTest, RotatedSourcesExportUpright)
{
    // Stored 120 x 80, left red, right blue, with EXIF orientation 6 (turn clockwise):
    // upright it is 80 x 120 with red on top.
    test::TiffBuilder builder;
    auto ifd0 = builder.ifd();
    ifd0->shorts(0x0112, {6});
    const QByteArray source = test::jpegWithExif(jpeg(halves(120, 80, {220, 20, 20}, {20, 20, 220})), builder.build(ifd0));
    for (const AdjustConfig& adjust : {AdjustConfig{}, withHighlights(0.5)}) {
        const std::string what = adjust.needsPixelOps() ? "with the pixel stage" : "without the pixel stage";
        const PixelImage out = decoded(compose(source, adjust));
        ASSERT_EQ(out.width(), 80) << what;
        ASSERT_EQ(out.height(), 120) << what;
        expectNear(out.pixel(40, 10), {220, 20, 20}, what + ": top", 30);
        expectNear(out.pixel(40, 110), {20, 20, 220}, what + ": bottom", 30);
    }
}

// A JPEG stored upright goes down the photo once, decoding, adjusting and encoding band by
// band; the export must be byte for byte the one made from the same pixels decoded first (a
// PNG of them), on photos of one band or many, with heights off the bands' grid, with every
// setting, masks, vignette, caption and logo.
TEST_F(OverlayRendererTest, JpegsExportAsTheSamePixelsDecodedFirst)
{
    // Also on one core, where the renderer would choose the staged way.
    const test::OverrideScope onePass{&OverlayRenderer::setExportWay, OverlayRenderer::ExportWay::onePass};
    AdjustConfig every = test::everySetting();
    every.clarity = -0.6; // the blur that reaches furthest
    AdjustConfig toneOnly;
    toneOnly.curveMidtones = 0.3;
    AdjustConfig sharpenOnly;
    sharpenOnly.sharpness = 0.8;
    const WatermarkConfig logo = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const QSize sizes[] = {{40, 30}, {97, 131}, {333, 300}, {150, 701}};
    for (const QSize size : sizes) {
        const QByteArray source = jpeg(noise(size.width(), size.height()));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(await(renderer.decode(source)).save(&buffer, "png"));
        for (const AdjustConfig& adjust : {every, toneOnly, sharpenOnly}) {
            for (const WatermarkConfig& watermark : {WatermarkConfig{}, logo}) {
                SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << ", clarity " << adjust.clarity
                                                  << ", logo " << (watermark.source != WatermarkSource::none));
                const QByteArray out = compose(source, adjust, {}, watermark, std::nullopt, OverlayConfig{},
                                               QStringLiteral("Morning walk"));
                EXPECT_EQ(out, compose(png, adjust, {}, watermark, std::nullopt, OverlayConfig{},
                                       QStringLiteral("Morning walk")));
            }
        }
    }
}

// A JPEG that breaks off part of the way down exports what its decoder makes of it (the
// missing rows grey); one that goes wrong there fails as its decode does.
TEST_F(OverlayRendererTest, DamagedJpegsExportOrFailAsTheirDecodeDoes)
{
    AdjustConfig adjust;
    adjust.highlights = -0.4;
    adjust.clarity = 0.5;
    adjust.vignette = 0.3;
    const QByteArray whole = jpeg(noise(300, 900));
    int failed = 0;
    for (const double kept : {0.05, 0.4, 0.9}) {
        const QByteArray cut = whole.left(int(whole.size() * kept));
        QByteArray garbled = whole;
        for (qsizetype i = qsizetype(whole.size() * kept); i < garbled.size() - 2; i += 7)
            garbled[i] = char(0xff);
        for (const QByteArray& damaged : {cut, garbled}) {
            SCOPED_TRACE(::testing::Message()
                         << "from " << kept << (damaged.size() < whole.size() ? " cut" : " garbled"));
            QImage shown;
            try {
                shown = await(renderer.decode(damaged));
            } catch (const CodecError&) {
                ++failed;
                EXPECT_THROW(compose(damaged, adjust), CodecError);
                continue;
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(shown.save(&buffer, "png"));
            EXPECT_EQ(compose(damaged, adjust), compose(png, adjust));
        }
    }
    EXPECT_GT(failed, 0);
}

TEST_F(OverlayRendererTest, HeicExportsTakeEveryPixelAdjustment)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/samplefilehub.heif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray heic = file.readAll();
    const QImage shown = await(renderer.decode(heic));
    EXPECT_EQ(shown.size(), QSize(640, 426));
    // The same pixels as a PNG: the engine is the same, so the exports must be too.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(shown.save(&buffer, "png"));

    AdjustConfig adjust;
    adjust.shadows = 1;
    adjust.sharpness = 1;
    adjust.curveMidtones = 0.8;
    adjust.exposure = 0.4;
    AdjustConfig colourOnly;
    colourOnly.exposure = 0.4;
    const QByteArray adjusted = compose(heic, adjust, {}, {}, std::nullopt, OverlayConfig{}, QStringLiteral("Hi"));
    const PixelImage out = decoded(adjusted);
    EXPECT_EQ(out.width(), 640);
    EXPECT_EQ(out.height(), 426);
    EXPECT_EQ(adjusted, compose(png, adjust, {}, {}, std::nullopt, OverlayConfig{}, QStringLiteral("Hi")));
    EXPECT_NE(out, decoded(compose(heic, colourOnly, {}, {}, std::nullopt, OverlayConfig{}, QStringLiteral("Hi"))));
}

TEST_F(OverlayRendererTest, DecodeRetriesWithTheEmbeddedJpeg)
{
    // An unknown container holding a JPEG longer than 64 KiB is found by the byte scan.
    const QByteArray inner = jpeg(noise(200, 150));
    ASSERT_GT(inner.size(), 65536);
    const QByteArray wrapped = QByteArray("XXXXunknown-container-header", 28) + inner + QByteArray(100, '\0');
    EXPECT_EQ(await(renderer.decode(wrapped)).size(), QSize(200, 150));
    // A damaged JPEG is its own embedded JPEG: the first failure stands.
    EXPECT_THROW(await(renderer.decode(inner.left(600))), CodecError);
}

TEST_F(OverlayRendererTest, WatermarkBytesBySource)
{
    test::TempDir tmp;
    const QString logo = tmp.write(QStringLiteral("logo.png"), "logo bytes");
    auto bytesFor = [&](WatermarkSource source, std::optional<QString> path) {
        WatermarkConfig config;
        config.source = source;
        config.filePath = std::move(path);
        return await(renderer.watermarkBytes(config));
    };
    EXPECT_EQ(bytesFor(WatermarkSource::none, logo), std::nullopt);
    EXPECT_EQ(bytesFor(WatermarkSource::file, logo), QByteArray("logo bytes"));
    EXPECT_EQ(bytesFor(WatermarkSource::file, tmp.file(QStringLiteral("gone.png"))), std::nullopt);
    EXPECT_EQ(bytesFor(WatermarkSource::file, std::nullopt), std::nullopt);
    const std::optional<QByteArray> bundled = bytesFor(WatermarkSource::bundled, std::nullopt);
    ASSERT_TRUE(bundled.has_value());
    EXPECT_TRUE(bundled->startsWith("\x89PNG"));

    const std::optional<QImage> decodedLogo =
        await(renderer.decodeWatermark(WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled})));
    ASSERT_TRUE(decodedLogo.has_value());
    EXPECT_EQ(decodedLogo->size(), QSize(512, 512));
    EXPECT_EQ(await(renderer.decodeWatermark(WatermarkConfig{})), std::nullopt);
}

} // namespace
} // namespace quilra
