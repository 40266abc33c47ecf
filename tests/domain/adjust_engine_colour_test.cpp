// A photo that states another colour space than sRGB reaches the tone pass unconverted, and
// the pass turns each colour into sRGB as it first works it out: the pixels must be those of
// converting the whole photo first and adjusting it then.

#include "domain/adjust_engine.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "support/colour_files.h"
#include "support/colour_fixtures.h"
#include "support/every_setting.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace quilra {
namespace {

using namespace test;

// `jpeg` with an EXIF block holding only the orientation: a little-endian TIFF header and an
// IFD of one entry, Orientation as a SHORT.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    const char ifd[] = {
        'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation),
        0,   0,   0,   0,   0, 0, 0};
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(0)).append(char(sizeof ifd + 2)).append(ifd, sizeof ifd);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Colours that come again and again (the tone pass looks them up), or hardly ever (it works
// every pixel out), in Display P3's numbers.
PixelImage p3Numbers(int width, int height, bool noise)
{
    PixelImage srgb = smoothPicture(width, height);
    std::mt19937 rng(11);
    for (int y = 0; noise && y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                srgb.pixel(x, y)[c] = std::uint8_t(rng() % 256);
    return srgbToProfile(srgb, displayP3Profile());
}

QByteArray p3Jpeg(int width, int height, bool noise)
{
    return withJpegIcc(encodeJpeg(p3Numbers(width, height, noise), 95), displayP3Profile(), 2);
}

AdjustConfig with(const std::function<void(AdjustConfig&)>& edit)
{
    AdjustConfig c;
    edit(c);
    return c;
}

TEST(AdjustEngineColour, TheTonePassConvertsAsConvertingFirstWould)
{
    PixelImage inks = PixelImage::uninitialized(256, 192);
    for (int y = 0; y < inks.height(); ++y)
        for (int x = 0; x < inks.width(); ++x) {
            std::uint8_t* p = inks.pixel(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 60;
            p[3] = std::uint8_t((x + y) / 8);
        }
    struct Photo {
        const char* name;
        QByteArray bytes;
    };
    // Wide and tall enough for the decoder to make the pixels in bands on the kernel pool.
    const Photo photos[] = {
        {"repeated colours", p3Jpeg(2048, 320, false)},
        {"noise", p3Jpeg(2048, 320, true)},
        {"turned", withOrientation(p3Jpeg(400, 300, false), 6)},
        {"CMYK, converted before the pass", colourFile(StillFormat::jpeg, PixelModel::cmyk, inks, cmykProfile())},
    };
    struct Settings {
        const char* name;
        AdjustConfig config;
    };
    const Settings settings[] = {
        {"curve alone", with([](AdjustConfig& c) { c.curveMidtones = 0.3; })},
        {"highlights and shadows", with([](AdjustConfig& c) {
             c.highlights = -0.5;
             c.shadows = 0.4;
         })},
        {"vibrance and a band", with([](AdjustConfig& c) {
             c.vibrance = 0.4;
             c.hsl[HslBand::blues] = {0.2, 0.3, -0.1};
         })},
        {"every setting", everySetting()},
    };
    for (const Photo& photo : photos) {
        SCOPED_TRACE(photo.name);
        const PixelImage decoded = decodeReduced(photo.bytes, 0).value();
        for (const Settings& s : settings) {
            SCOPED_TRACE(s.name);
            // At full size, reduced from a DCT scale of the size itself (the turned photo's
            // 300) and from a larger one.
            for (const int maxEdge : {0, 260, 300})
                EXPECT_EQ(AdjustEngine::decodeApplied(photo.bytes, s.config, maxEdge).value(),
                          AdjustEngine::apply(decodeReduced(photo.bytes, maxEdge).value(), s.config))
                    << maxEdge;
            if (!uprightJpegSize(photo.bytes))
                continue;
            AdjustEngine::RowStages stages(s.config);
            ASSERT_TRUE(stages.takesColour());
            const PixelImage staged = decodeJpegInStages(
                photo.bytes,
                [&](PixelImage& image, const SrgbConversion* colour) {
                    return PictureStages{stages.over(image, colour), {}};
                },
                320, true);
            EXPECT_EQ(staged, AdjustEngine::apply(decoded, s.config));
        }
    }
}

// Stages that leave the tone pass out convert the rows all the same.
TEST(AdjustEngineColour, StagesWithoutATonePassConvertTheRowsFirst)
{
    const QByteArray jpeg = p3Jpeg(2048, 320, false);
    const PixelImage decoded = decodeReduced(jpeg, 0).value();
    for (const AdjustConfig& c : {AdjustConfig{}, with([](AdjustConfig& c) {
                                      c.clarity = 0.4;
                                      c.sharpness = 0.3;
                                  })}) {
        AdjustEngine::RowStages stages(c);
        EXPECT_FALSE(stages.takesColour());
        const PixelImage staged = decodeJpegInStages(
            jpeg,
            [&](PixelImage& image, const SrgbConversion* colour) {
                return PictureStages{stages.over(image, colour), {}};
            },
            320, true);
        EXPECT_EQ(staged, AdjustEngine::apply(decoded, c)) << c.clarity;
    }
}

} // namespace
} // namespace quilra
