/*
 * Checks that AdjustEngine's different routes to one adjustment agree byte for byte. It compares
 * apply on an image it may write over with the apply that copies, decodeApplied with decoding and
 * then applying, and the banded neighbourhood passes with the whole-image pass functions run one
 * after another. Inputs come from texturedNoise with fixed seeds, so every run sees the same
 * pixels. Results are compared with EXPECT_EQ, so a single level of difference fails.
 */
#include "domain/adjust_engine.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace quilra;

namespace {

// Colour channels follow a diagonal gradient (x*7 + y*3, plus 50 per channel) with 0..39 levels of
// noise added, so the passes see both edges and fine texture. Alpha is 120 + 0..135, so it stays
// in 120..255 and never reaches zero. Example: channel 0 of pixel (1, 0) with a noise draw of 5 is
// (7 + 0 + 0 + 5) % 256 = 12.
PixelImage texturedNoise(int width, int height, unsigned seed)
{
    // A fixed seed rebuilds identical pixels, which the last check of the first test relies on.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 255);
    PixelImage img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                img.pixel(x, y)[c] = std::uint8_t(c == 3 ? 120 + any(rng) % 136 : (x * 7 + y * 3 + c * 50 + any(rng) % 40) % 256);
    return img;
}

// Starts from default settings and changes only the fields the lambda sets.
AdjustConfig with(const std::function<void(AdjustConfig&)>& edit)
{
    AdjustConfig c;
    edit(c);
    return c;
}

} // namespace

// The version that adjusts a given-up image in place must give exactly what the copying
// one gives, for every combination of first pass and later passes.
TEST(AdjustEngineInPlace, GivesTheSamePixelsAsTheCopyingApply)
{
    struct Case {
        const char* what;
        AdjustConfig config;
    };
    const Case cases[] = {
        {"tone", with([](AdjustConfig& c) { c.highlights = -0.6; c.shadows = 0.4; c.vibrance = 0.3; })},
        {"curve alone", with([](AdjustConfig& c) { c.curveMidtones = 0.3; })},
        {"hsl and dehaze", with([](AdjustConfig& c) { c.hsl[HslBand::greens] = {0.3, 0.2, -0.2}; c.dehaze = 0.4; })},
        {"texture first", with([](AdjustConfig& c) { c.texture = -0.7; c.sharpness = 0.4; })},
        {"clarity first", with([](AdjustConfig& c) { c.clarity = 0.6; c.sharpness = 0.2; })},
        {"negative clarity alone", with([](AdjustConfig& c) { c.clarity = -0.5; })},
        {"sharpening alone", with([](AdjustConfig& c) { c.sharpness = 0.8; })},
        {"every pass", with([](AdjustConfig& c) {
             c.highlights = 0.3; c.curveWhites = -0.1; c.texture = 0.4; c.clarity = -0.3; c.sharpness = 0.5; })},
        {"below every threshold", with([](AdjustConfig& c) { c.highlights = 0.005; })},
    };
    // Odd sizes, so that rows and columns do not divide evenly into blocks.
    const PixelImage source = texturedNoise(67, 41, 7);
    for (const Case& k : cases) {
        // Without pixel work, apply hands back the input's own buffer, and the copy and in-place
        // checks below would then say nothing.
        ASSERT_TRUE(k.config.needsPixelOps()) << k.what;
        const PixelImage copied = AdjustEngine::apply(source, k.config);
        EXPECT_FALSE(copied.sharesDataWith(source)) << k.what;

        // The data pointer is taken before the move, so the test can later tell whether the result
        // lives in the same buffer.
        PixelImage owned = source.copy();
        const std::uint8_t* pixels = owned.constData();
        const PixelImage inPlace = AdjustEngine::apply(std::move(owned), k.config);
        EXPECT_EQ(inPlace, copied) << k.what;
        // Only when neither texture nor sharpening runs must the result occupy the very buffer
        // that was given up.
        if (k.config.texture == 0 && k.config.sharpness == 0)
            EXPECT_EQ(inPlace.constData(), pixels) << k.what << ": adjusted where it was";

        // A given-up image that another copy still reads is left alone.
        const PixelImage other = source.copy();
        PixelImage shared = other;
        EXPECT_EQ(AdjustEngine::apply(std::move(shared), k.config), copied) << k.what;
        EXPECT_EQ(other, source) << k.what;
    }
    // Rebuilding from seed 7 shows that no case in the loop wrote into source.
    EXPECT_EQ(texturedNoise(67, 41, 7), source); // the copying apply never wrote to it
}

// Decoding with the tone pass on the decoder's finished rows, reduced or not, gives what
// decoding, then adjusting gives.
TEST(AdjustEngineInPlace, DecodeAppliedGivesWhatApplyOnTheDecodedImageGives)
{
    const QByteArray jpeg = encodeJpeg(texturedNoise(500, 1100, 3), 90); // the decoder hands on 2-3 bands
    // The empty config is included, so decodeApplied must also reproduce a plain decode.
    const AdjustConfig cases[] = {
        with([](AdjustConfig& c) { c.highlights = -0.6; c.shadows = 0.4; c.vibrance = 0.3; }),
        with([](AdjustConfig& c) { c.curveMidtones = 0.3; }),
        with([](AdjustConfig& c) { c.dehaze = 0.4; c.texture = 0.3; c.clarity = 0.2; c.sharpness = 0.4; }),
        with([](AdjustConfig& c) { c.clarity = -0.5; }),
        AdjustConfig{},
    };
    // A PNG of other noise, so that a second format also goes through decodeApplied.
    const QImage asQt = toQImage(texturedNoise(300, 200, 5));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(asQt.save(&buffer, "png"));
    for (const QByteArray& bytes : {jpeg, png}) {
        // 0 decodes at full size; 480 is below the JPEG's 1100 rows, so that photo is reduced.
        for (int maxEdge : {0, 480}) {
            const PixelImage decoded = decodeReduced(bytes, maxEdge).value();
            for (const AdjustConfig& c : cases)
                EXPECT_EQ(AdjustEngine::decodeApplied(bytes, c, maxEdge).value(), AdjustEngine::apply(decoded, c))
                    << maxEdge;
        }
    }
    // Bytes that are not a picture give an empty result, while a JPEG cut after 400 bytes throws
    // CodecError.
    EXPECT_FALSE(AdjustEngine::decodeApplied(QByteArray("no picture"), cases[0]).has_value());
    EXPECT_THROW(AdjustEngine::decodeApplied(jpeg.left(400), cases[0]), CodecError);
}

// The neighbourhood passes run in bands of rows, each with the rows around it; the result
// must be exactly that of each pass over the whole image in turn, on images smaller than a
// band, ending on a band's edge or just past it, and several bands high.
TEST(AdjustEngineInPlace, BandedNeighbourhoodPassesMatchWholeImagePasses)
{
    struct Size {
        int width, height;
    };
    // The heights straddle 64 and 128 (63, 64, 65, 129), with 1x1 and 3x2 at the small end.
    const Size sizes[] = {{1, 1}, {3, 2}, {17, 63}, {5, 64}, {9, 65}, {33, 129}, {7, 200}, {301, 190}};
    // Texture takes a and clarity takes -a, so every run has one pass going up and one going down;
    // sharpness takes the magnitude.
    const double amounts[] = {0.45, -0.6};
    for (const Size& size : sizes) {
        for (const double a : amounts) {
            // The seed comes from the size, so each size gets its own pixels; 17x63 gives 17*131 +
            // 63 = 2290.
            const PixelImage in = texturedNoise(size.width, size.height, unsigned(size.width * 131 + size.height));
            const AdjustConfig three = with([&](AdjustConfig& c) {
                c.texture = a;
                c.clarity = -a;
                c.sharpness = std::fabs(a);
            });
            // The reference chain runs texture, then clarity, then sharpening. Texture and
            // sharpening change the image they are given, while clarity returns a new one.
            PixelImage whole = in.copy();
            AdjustEngine::applyTexture(whole, a);
            whole = AdjustEngine::applyClarity(whole, -a);
            AdjustEngine::applySharpen(whole, std::fabs(a));
            EXPECT_EQ(AdjustEngine::apply(in, three), whole) << size.width << "x" << size.height << " " << a;

            const AdjustConfig clarityOnly = with([&](AdjustConfig& c) { c.clarity = a; });
            // PixelImage(in.copy()) is a temporary the engine may write over, checked against the
            // copying applyClarity.
            EXPECT_EQ(AdjustEngine::apply(PixelImage(in.copy()), clarityOnly), AdjustEngine::applyClarity(in, a))
                << size.width << "x" << size.height << " " << a;
            const AdjustConfig sharpenOnly = with([&](AdjustConfig& c) { c.sharpness = std::fabs(a); });
            PixelImage sharpened = in.copy();
            AdjustEngine::applySharpen(sharpened, std::fabs(a));
            EXPECT_EQ(AdjustEngine::apply(in, sharpenOnly), sharpened) << size.width << "x" << size.height << " " << a;

            const AdjustConfig two = with([&](AdjustConfig& c) {
                c.clarity = a;
                c.sharpness = std::fabs(a);
            });
            // Clarity followed by sharpening, with no texture pass in front.
            PixelImage twice = AdjustEngine::applyClarity(in, a);
            AdjustEngine::applySharpen(twice, std::fabs(a));
            EXPECT_EQ(AdjustEngine::apply(in, two), twice) << size.width << "x" << size.height << " " << a;
        }
    }
}
