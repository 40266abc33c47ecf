/*
 * Tests AdjustEngine's pixel passes. Some checks use exact numbers; others compare with the
 * reference code in adjust_reference.h, within one level. It then tests the preview path:
 * previewJpeg's output size and encoding and how it handles text, damaged and HEIC input, and how
 * adjustPreviewIsolate reads a request map. Helpers build flat, noisy or gradient images, read one
 * pixel as four ints, and measure the largest per-byte difference. The chained neighbourhood
 * passes must match the engine's own step-by-step results exactly.
 */
#include "domain/adjust_engine.h"

#include "adjust_reference.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/resize.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/fixtures.h"
#include "support/jpeg_inspect.h"
#include "support/tiff_builder.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

using namespace quilra;
namespace ref = quilra::test::reference;

namespace {

// Writes R, G, B, A for every 4-byte pixel; alpha is opaque unless given.
PixelImage flat(int width, int height, int r, int g, int b, int a = 255)
{
    PixelImage img(width, height);
    for (std::size_t i = 0; i < img.byteCount(); i += 4) {
        img.data()[i] = std::uint8_t(r);
        img.data()[i + 1] = std::uint8_t(g);
        img.data()[i + 2] = std::uint8_t(b);
        img.data()[i + 3] = std::uint8_t(a);
    }
    return img;
}

// When smooth, channels follow a gradient (x*9 + y*5 + c*60) with 0..15 levels of noise. Otherwise
// every byte, alpha included, is uniform over 0..255.
PixelImage noise(int width, int height, std::mt19937& rng, bool smooth = false)
{
    PixelImage img(width, height);
    std::uniform_int_distribution<int> any(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                img.pixel(x, y)[c] = std::uint8_t(smooth ? (x * 9 + y * 5 + c * 60 + any(rng) % 16) % 256 : any(rng));
    return img;
}

// The defaults read pixel (0, 0), which is the only pixel of the 1x1 images used below.
std::array<int, 4> at(const PixelImage& img, int x = 0, int y = 0)
{
    const std::uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A size mismatch is reported first. The loop then covers only the shorter buffer, so it never
// reads past either one.
int maxDifference(const PixelImage& a, const PixelImage& b)
{
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.byteCount(), b.byteCount()); ++i)
        worst = std::max(worst, std::abs(int(a.constData()[i]) - int(b.constData()[i])));
    return worst;
}

AdjustConfig with(const std::function<void(AdjustConfig&)>& edit)
{
    AdjustConfig c;
    edit(c);
    return c;
}

// Red ramps from 0 to 255 across and green from 0 to 255 down. max(1, …) keeps a 1-pixel side from
// dividing by zero; for 10000x1, green is 0 * 255 / 1 = 0. Any orientation other than 1 is written
// as EXIF tag 0x0112.
QByteArray photoJpeg(int width, int height, int orientation = 1)
{
    PixelImage img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = 90;
            p[3] = 255;
        }
    const QByteArray jpeg = encodeJpeg(img, 80);
    if (orientation == 1)
        return jpeg;
    test::TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->shorts(0x0112, {std::uint16_t(orientation)});
    return test::jpegWithExif(jpeg, b.build(ifd0));
}

} // namespace

TEST(AdjustEngine, NumericCasesComeOutExactly)
{
    struct Case {
        const char* what;
        std::function<void(AdjustConfig&)> edit;
        std::array<int, 3> in;
        std::array<int, 3> out;
    };
    // Some contrasts to note: highlights +1 leaves 128 unchanged, while shadows +1 lifts it to
    // 147; a hue of +1 on reds turns pure red into yellow; and the greens band leaves red alone.
    const Case cases[] = {
        {"highlights -1 on 204", [](AdjustConfig& c) { c.highlights = -1; }, {204, 204, 204}, {196, 196, 196}},
        {"highlights +1 on 204", [](AdjustConfig& c) { c.highlights = 1; }, {204, 204, 204}, {213, 213, 213}},
        {"highlights +1 on 128", [](AdjustConfig& c) { c.highlights = 1; }, {128, 128, 128}, {128, 128, 128}},
        {"shadows +1 on 40", [](AdjustConfig& c) { c.shadows = 1; }, {40, 40, 40}, {51, 51, 51}},
        {"shadows +1 on 128", [](AdjustConfig& c) { c.shadows = 1; }, {128, 128, 128}, {147, 147, 147}},
        {"reds hue +1", [](AdjustConfig& c) { c.hsl.reds.hue = 1; }, {255, 0, 0}, {255, 255, 0}},
        {"greens only", [](AdjustConfig& c) { c.hsl.greens = {1, 1, 1}; }, {255, 0, 0}, {255, 0, 0}},
        {"dehaze 1 on 128", [](AdjustConfig& c) { c.dehaze = 1; }, {128, 128, 128}, {118, 118, 118}},
        {"texture -1 on 100", [](AdjustConfig& c) { c.texture = -1; }, {100, 100, 100}, {155, 155, 155}},
        // greys have no hue: vibrance leaves them grey instead of tinting them red
        {"vibrance +1 on grey 128", [](AdjustConfig& c) { c.vibrance = 1; }, {128, 128, 128}, {128, 128, 128}},
        {"vibrance -1 on grey 200", [](AdjustConfig& c) { c.vibrance = -1; }, {200, 200, 200}, {200, 200, 200}},
        {"vibrance +1 on black", [](AdjustConfig& c) { c.vibrance = 1; }, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Alpha 77 in every pixel, so the whole-image comparison also shows alpha is kept and
        // every pixel gets the same value.
        const PixelImage in = flat(5, 4, k.in[0], k.in[1], k.in[2], 77);
        const PixelImage out = AdjustEngine::apply(in, with(k.edit));
        EXPECT_EQ(at(out, 2, 1), (std::array<int, 4>{k.out[0], k.out[1], k.out[2], 77}));
        EXPECT_EQ(out, flat(5, 4, k.out[0], k.out[1], k.out[2], 77));
    }
}

TEST(AdjustEngine, CurveTable)
{
    // Default settings must give the identity table.
    const std::array<int, 256> identity = AdjustEngine::buildCurveLut({});
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(identity[i], i);

    const std::array<int, 256> mid = AdjustEngine::buildCurveLut(with([](AdjustConfig& c) { c.curveMidtones = 1; }));
    EXPECT_EQ(mid[128], 250);
    EXPECT_EQ(mid[0], 0);
    EXPECT_EQ(mid[255], 255);

    const std::array<int, 256> all = AdjustEngine::buildCurveLut(with([](AdjustConfig& c) {
        c.curveBlacks = c.curveShadows = c.curveMidtones = c.curveHighlights = c.curveWhites = 1;
    }));
    EXPECT_EQ(all[0], 122);
    EXPECT_EQ(all[255], 255);

    // Fifty random curves must match the reference table entry for entry, not merely within one
    // level.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> any(-1, 1);
    for (int round = 0; round < 50; ++round) {
        const AdjustConfig c = with([&](AdjustConfig& k) {
            k.curveBlacks = any(rng);
            k.curveShadows = any(rng);
            k.curveMidtones = any(rng);
            k.curveHighlights = any(rng);
            k.curveWhites = any(rng);
        });
        EXPECT_EQ(AdjustEngine::buildCurveLut(c), ref::curveLut(c));
    }
}

TEST(AdjustEngine, TonePassMatchesTheReferenceWithinOneLevel)
{
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> any(-1, 1);
    std::uniform_int_distribution<int> coin(0, 2);
    long long differing = 0, total = 0;
    // Each setting is nonzero with probability 1/3 (coin gives 0, 1 or 2). Dehaze takes the
    // magnitude, so it is never negative.
    for (int round = 0; round < 160; ++round) {
        const auto maybe = [&] { return coin(rng) == 0 ? any(rng) : 0.0; };
        AdjustConfig c;
        c.highlights = maybe();
        c.shadows = maybe();
        c.vibrance = maybe();
        c.dehaze = std::fabs(maybe());
        if (coin(rng) == 0) {
            c.curveBlacks = maybe();
            c.curveMidtones = maybe();
            c.curveWhites = maybe();
        }
        for (HslBand band : allHslBands()) {
            if (coin(rng) == 0)
                c.hsl[band] = {maybe(), maybe(), maybe()};
        }
        if (round % 10 == 0)
            c.highlights = 0.3; // never an empty pass
        const PixelImage in = noise(24, 16, rng);
        const PixelImage out = AdjustEngine::apply(in, c);
        const PixelImage expected = ref::tonePass(in, c);
        // Stops at the first round that is off by more than one level and prints that round's
        // settings as JSON.
        ASSERT_LE(maxDifference(out, expected), 1) << c.toJson().dump();
        for (std::size_t i = 0; i < out.byteCount(); ++i)
            differing += out.constData()[i] != expected.constData()[i];
        total += static_cast<long long>(out.byteCount());
    }
    // Off by one only where the exact value lies next to a rounding boundary.
    EXPECT_LT(double(differing) / double(total), 0.01);
}

TEST(AdjustEngine, NeighbourhoodPassesMatchTheReferenceWithinOneLevel)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> any(-1, 1);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const PixelImage in = noise(19, 13, rng, round % 2 == 0);
        const double a = any(rng);
        // applyTexture and applySharpen work on the image passed to them, and the test compares
        // what they return; applyClarity takes in and returns a new image.
        PixelImage t = in;
        EXPECT_LE(maxDifference(AdjustEngine::applyTexture(t, a), ref::texture(in, a)), 1) << a;
        PixelImage s = in;
        EXPECT_LE(maxDifference(AdjustEngine::applySharpen(s, std::fabs(a)), ref::sharpen(in, std::fabs(a))), 1);
        EXPECT_LE(maxDifference(AdjustEngine::applyClarity(in, a), ref::clarity(in, a)), 1) << a;
        // Through the whole pipeline, each pass alone.
        EXPECT_LE(maxDifference(AdjustEngine::apply(in, with([&](AdjustConfig& c) { c.clarity = a; })),
                                ref::clarity(in, a)),
                  1);
        EXPECT_LE(maxDifference(AdjustEngine::apply(in, with([&](AdjustConfig& c) { c.texture = a; })),
                                ref::texture(in, a)),
                  1);
        EXPECT_LE(maxDifference(AdjustEngine::apply(in, with([&](AdjustConfig& c) { c.sharpness = std::fabs(a); })),
                                ref::sharpen(in, std::fabs(a))),
                  1);
        // Texture then clarity then sharpening, each on the previous pass's output.
        const AdjustConfig three = with([&](AdjustConfig& c) {
            c.texture = a;
            c.clarity = -a;
            c.sharpness = std::fabs(a);
        });
        PixelImage chained = in;
        AdjustEngine::applyTexture(chained, a);
        chained = AdjustEngine::applyClarity(chained, -a);
        AdjustEngine::applySharpen(chained, std::fabs(a));
        // Exact equality: the pipeline must chain the same functions in the same order.
        EXPECT_EQ(AdjustEngine::apply(in, three), chained);
    }
}

TEST(AdjustEngine, FlatAreasStayFlatUnderTextureSharpeningAndClarity)
{
    // Every grey level with alpha 255 - v, including amounts as small as 0.01, and clarity with
    // both signs.
    for (int v = 0; v <= 255; ++v) {
        const PixelImage img = flat(6, 5, v, v, v, 255 - v);
        for (double a : {0.01, 0.02, 0.3, 0.65, 1.0}) {
            PixelImage t = img;
            EXPECT_EQ(AdjustEngine::applyTexture(t, a), img) << v << " " << a;
            PixelImage s = img;
            EXPECT_EQ(AdjustEngine::applySharpen(s, a), img) << v << " " << a;
            EXPECT_EQ(AdjustEngine::applyClarity(img, a), img) << v << " " << a;
            EXPECT_EQ(AdjustEngine::applyClarity(img, -a), img) << v << " " << a;
        }
    }
}

TEST(AdjustEngine, AlphaSurvivesEveryPassAndTheInputIsNeverChanged)
{
    std::mt19937 rng(5);
    const PixelImage in = noise(17, 11, rng);
    const PixelImage before = in.copy();
    const AdjustConfig all = with([](AdjustConfig& c) {
        c.highlights = -0.4;
        c.shadows = 0.5;
        c.vibrance = 0.6;
        c.curveShadows = 0.2;
        c.hsl.blues = {0.3, -0.2, 0.4};
        c.dehaze = 0.5;
        c.texture = 0.7;
        c.clarity = -0.6;
        c.sharpness = 0.8;
    });
    const PixelImage out = AdjustEngine::apply(in, all);
    EXPECT_EQ(in, before);
    EXPECT_NE(out, in);
    // Starts at byte 3 and steps by 4, so it visits each alpha byte.
    for (std::size_t i = 3; i < in.byteCount(); i += 4)
        ASSERT_EQ(out.constData()[i], in.constData()[i]) << i;
}

// The tone pass remembers the colours it has worked out; what it gives a pixel must still be
// what that colour gets on its own, under the settings of this call, whether the colour was
// seen before, under other settings, in a noisy stretch or in a flat one.
TEST(AdjustEngine, EachPixelsToneIsTheOneItsColourGetsAlone)
{
    // The two configs are run as lifted, other, lifted, so a colour remembered under one call's
    // settings must not leak into a later call.
    const AdjustConfig lifted = with([](AdjustConfig& c) {
        c.curveBlacks = 0.3; // black becomes grey: a remembered black must not read as "nothing yet"
        c.shadows = 0.5;
        c.hsl.reds = {0.4, 0.3, -0.2};
    });
    const AdjustConfig other = with([](AdjustConfig& c) {
        c.curveBlacks = -0.2;
        c.vibrance = 0.7;
        c.dehaze = 0.4;
    });
    // Rows of noise (few colours come again) between rows of a handful of colours, black among
    // them, over several alpha values; wide enough for blocks of new colours to fill up.
    std::mt19937 rng(17);
    PixelImage img = noise(131, 48, rng);
    // Black appears opaque and at alpha 7, and blue at alpha 128.
    const std::array<int, 4> few[] = {{0, 0, 0, 255}, {200, 40, 30, 255}, {12, 90, 200, 128}, {0, 0, 0, 7}};
    for (int y = 0; y < img.height(); ++y) {
        // In each 16 rows, rows 8..15 keep their noise and rows 0..7 get the few colours, which
        // change every 7 pixels and shift by one per row. For example, x = 14, y = 1 gives (2 + 1)
        // % 4 = 3, which is black at alpha 7.
        if (y % 16 >= 8)
            continue;
        for (int x = 0; x < img.width(); ++x)
            for (int c = 0; c < 4; ++c)
                img.pixel(x, y)[c] = std::uint8_t(few[(x / 7 + y) % 4][std::size_t(c)]);
    }
    for (const AdjustConfig* config : {&lifted, &other, &lifted}) {
        const PixelImage out = AdjustEngine::apply(img, *config);
        std::map<std::array<int, 4>, std::array<int, 4>> alone;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const std::array<int, 4> in = at(img, x, y);
                // The expected result for each distinct input pixel is that config applied to a
                // 1x1 image of that pixel alone, cached in the map.
                if (!alone.count(in))
                    alone[in] = at(AdjustEngine::apply(flat(1, 1, in[0], in[1], in[2], in[3]), *config));
                ASSERT_EQ(at(out, x, y), alone[in]) << x << "," << y;
            }
        }
    }
    // Shows that lifted really turns black into something else, so the black pixels above actually
    // test the remembered-black case.
    EXPECT_NE(at(AdjustEngine::apply(flat(1, 1, 0, 0, 0), lifted)), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(AdjustEngine, ApplyReturnsTheSameImageWithoutPixelWork)
{
    const PixelImage img = flat(4, 4, 10, 20, 30);
    const AdjustConfig canvasOnly = with([](AdjustConfig& c) {
        c.exposure = 0.5;
        c.contrast = -0.3;
        c.saturation = 1;
        c.vignette = 0.4;
        c.masks = {LocalMask::radial()};
    });
    // None of these settings needs pixel work here, so apply returns the input's own buffer.
    EXPECT_TRUE(AdjustEngine::apply(img, canvasOnly).sharesDataWith(img));

    // Needs pixel work by the exact test, yet every pass stays below its threshold.
    const PixelImage copy = AdjustEngine::apply(img, with([](AdjustConfig& c) { c.highlights = 0.005; }));
    EXPECT_FALSE(copy.sharesDataWith(img));
    EXPECT_EQ(copy, img);
    const PixelImage small = AdjustEngine::apply(img, with([](AdjustConfig& c) {
        c.texture = 0.01;
        c.clarity = -0.01;
        c.sharpness = 0.01;
        c.vibrance = 0.01;
    }));
    EXPECT_EQ(small, img);
}

TEST(AdjustEngine, PreviewSizes)
{
    struct Case {
        int width, height, orientation;
        QSize expected;
    };
    // The longest edge fits in 1600 with the sides kept in proportion: 4000x3000 becomes
    // 1600x1200, and 1600x900 stays the same. Orientation 6 turns 2000x1000 into 1600x800, which
    // then stands upright as 800x1600.
    const Case cases[] = {
        {4000, 3000, 1, {1600, 1200}},
        {3000, 4000, 1, {1200, 1600}},
        {1600, 900, 1, {1600, 900}},
        {10000, 1, 1, {1600, 1}},
        {2000, 1000, 6, {800, 1600}},
    };
    const AdjustConfig c = with([](AdjustConfig& k) { k.shadows = 0.4; });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        const QByteArray preview = AdjustEngine::previewJpeg(photoJpeg(k.width, k.height, k.orientation), c, 1600);
        const test::JpegStructure s = test::inspectJpeg(preview);
        EXPECT_EQ(QSize(s.width, s.height), k.expected);
    }
}

TEST(AdjustEngine, PreviewIsABaselineQuality88JpegOfTheReducedPhoto)
{
    const QByteArray source = photoJpeg(2400, 1200);
    // 0.005 is pixel work, yet it changes nothing, so the preview must equal the reduced photo
    // encoded at quality 88.
    const QByteArray preview =
        AdjustEngine::previewJpeg(source, with([](AdjustConfig& c) { c.highlights = 0.005; }), 1600);
    // No pass ran: the reduced photo re-encoded.
    EXPECT_EQ(preview, encodeJpeg(decodeReduced(source, 1600).value(), 88));

    // An empty mismatch string means the inspector found the preview encoded as a baseline JPEG at
    // quality 88.
    EXPECT_EQ(test::encodingMismatch(preview, 88), "");
}

TEST(AdjustEngine, UnrecognisedBytesComeBackAndDamagedOnesFail)
{
    const AdjustConfig c = with([](AdjustConfig& k) { k.vibrance = 0.5; });
    const QByteArray text("A note, not a photo.\n");
    // Bytes that decode as no picture come back unchanged.
    EXPECT_EQ(AdjustEngine::previewJpeg(text, c, 1600), text);
    // A HEIC file is decoded like any other photo: one without its image fails.
    const QByteArray heic("\0\0\0\x1c" "ftypheic\0\0\0\0mif1heicmiaf\0\0\0\x08mdat", 36);
    EXPECT_THROW(AdjustEngine::previewJpeg(heic, c, 1600), CodecError);
    const QByteArray jpeg = photoJpeg(64, 64);
    // Cut 6 bytes past the start-of-scan marker, so the headers are whole but the scan data is
    // missing.
    EXPECT_THROW(AdjustEngine::previewJpeg(jpeg.left(jpeg.indexOf("\xFF\xDA") + 6), c, 1600), CodecError);
}

TEST(AdjustEngine, HeicPreviewsTakeEveryPixelAdjustment)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/samplefilehub.heif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray heic = file.readAll();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A PNG of the decoded HEIF serves as the reference: it holds the same pixels in a format
    // decoded another way.
    ASSERT_TRUE(toQImage(decodeHeif(heic).value()).save(&buffer, "png"));

    const AdjustConfig c = with([](AdjustConfig& k) {
        k.highlights = -0.5;
        k.shadows = 1;
        k.vibrance = 0.4;
        k.curveMidtones = 0.8;
        k.hsl[HslBand::blues] = HslBandValues{0.2, 0.3, -0.1};
        k.texture = 0.3;
        k.clarity = 0.4;
        k.dehaze = 0.3;
        k.sharpness = 1;
    });
    const QByteArray preview = AdjustEngine::previewJpeg(heic, c, 1600);
    // Equal previews show that the HEIC goes through the same passes, and the next check shows the
    // settings really changed the pixels.
    EXPECT_EQ(preview, AdjustEngine::previewJpeg(png, c, 1600));
    EXPECT_NE(decode(preview).value(), decode(AdjustEngine::previewJpeg(heic, AdjustConfig{}, 1600)).value());
    EXPECT_EQ(test::inspectJpeg(preview).width, 640);
}

TEST(AdjustPreviewWorker, ReadsItsRequest)
{
    Value adjust = Value(ValueMap{{"shadows", 0.5}, {"masks", ValueList{}}});
    const QByteArray jpeg = photoJpeg(3200, 200);

    // Without maxEdge, the 3200-wide photo comes out 1600 wide; with maxEdge 400 it comes out 400
    // wide.
    const QByteArray preview = adjustPreviewIsolate(ValueMap{{"bytes", jpeg}, {"adjust", adjust}});
    EXPECT_EQ(test::inspectJpeg(preview).width, 1600);
    EXPECT_EQ(test::inspectJpeg(adjustPreviewIsolate(ValueMap{{"bytes", jpeg}, {"adjust", adjust}, {"maxEdge", 400}})).width, 400);

    const QByteArray text("plain words");
    EXPECT_EQ(adjustPreviewIsolate(ValueMap{{"bytes", text}, {"adjust", adjust}}), text);

    // Missing bytes, missing adjust, bytes given as a string, adjust given as a string, and
    // maxEdge given as a double all throw runtime_error.
    const ValueMap failing[] = {
        {{"adjust", adjust}},
        {{"bytes", jpeg}},
        {{"bytes", "text"}, {"adjust", adjust}},
        {{"bytes", jpeg}, {"adjust", "{}"}},
        {{"bytes", jpeg}, {"adjust", adjust}, {"maxEdge", 1600.0}},
    };
    for (const ValueMap& request : failing)
        EXPECT_THROW(adjustPreviewIsolate(request), std::runtime_error);
    // A wrong field type inside adjust raises JsonTypeError instead.
    EXPECT_THROW(adjustPreviewIsolate(ValueMap{{"bytes", jpeg}, {"adjust", ValueMap{{"exposure", "1"}}}}),
                 JsonTypeError);
}
