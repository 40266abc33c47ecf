#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"

#include "codec_fixtures.h"
#include "support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace quilra;
using namespace quilra::test;

namespace {

PixelImage noise(int width, int height)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(0, 255);
    PixelImage img = PixelImage::uninitialized(width, height);
    for (std::size_t i = 0; i < img.byteCount(); ++i)
        img.data()[i] = (i & 3) == 3 ? 255 : std::uint8_t(any(rng));
    return img;
}

} // namespace

// A 32-bit QImage is encoded where it lies; the bytes must be those of its RGBA copy.
TEST(JpegEncodeDestination, QImagesEncodeAsTheirRgbaPixels)
{
    const QImage rgba = toQImage(blockPattern(45, 29, 4)).copy();
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB32,
                                  QImage::Format_RGB888, QImage::Format_RGBA8888}) {
        const QImage image = rgba.convertToFormat(format);
        for (int quality : {50, 92}) {
            EXPECT_EQ(encodeJpeg(image, quality), encodeJpeg(fromQImage(image), quality))
                << "format " << int(format) << " quality " << quality;
        }
    }
    // A premultiplied canvas is encoded from its stored values, alpha dropped.
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(qRgba(40, 80, 120, 255));
    const PixelImage back = decode(encodeJpeg(canvas, 100)).value();
    EXPECT_NEAR(back.pixel(4, 4)[0], 40, 2);
    EXPECT_NEAR(back.pixel(4, 4)[2], 120, 2);
    EXPECT_THROW(encodeJpeg(QImage(), 90), CodecError);
}

// Noise compresses worse than any photo, so these outgrow the space reserved up front
// (about 0.8 bytes a pixel below quality 90, 3 at 98 and more): once and twice.
TEST(JpegEncodeDestination, OutputThatOutgrowsItsFirstEstimateIsWhole)
{
    struct Case {
        int width, height, quality;
        qsizetype atLeast;
    };
    for (const Case& c : {Case{1500, 1100, 85, 2'000'000}, Case{700, 500, 100, 1'200'000}}) {
        const PixelImage image = noise(c.width, c.height);
        const QByteArray jpeg = encodeJpeg(image, c.quality);
        EXPECT_GT(jpeg.size(), c.atLeast) << c.quality;
        ASSERT_GE(jpeg.size(), 4);
        EXPECT_EQ(jpeg.right(2), QByteArray("\xFF\xD9", 2)) << c.quality;
        EXPECT_LE(jpeg.capacity() - jpeg.size(), 256 * 1024) << c.quality;
        const PixelImage back = decode(jpeg).value();
        EXPECT_EQ(back.width(), c.width);
        EXPECT_EQ(back.height(), c.height);
        if (c.quality == 100)
            EXPECT_LE(maxChannelDifference(back, image), 12);
    }
}

// Bands of rows encoded and decoded apart must give exactly what decoding the whole encoded
// file gives: one block, a partial last block row and column, many bands, a single block row,
// and the extremes of quality.
TEST(JpegEncodeDestination, RoundTripDecodesAsTheEncodedBytesDo)
{
    struct Case {
        PixelImage image;
        int quality;
    };
    const Case cases[] = {
        {blockPattern(1, 1, 1), 95},
        {blockPattern(45, 29, 4), 50},
        {blockPattern(801, 603, 7), 95},
        {noise(900, 700), 100},
        {noise(13, 1001), 1},
        {noise(2001, 9), 95},
    };
    for (const Case& c : cases) {
        const PixelImage expected = decode(encodeJpeg(c.image, c.quality)).value();
        EXPECT_EQ(jpegRoundTrip(c.image, c.quality), expected) << c.image.width() << " × " << c.image.height();
    }
    EXPECT_THROW(jpegRoundTrip(PixelImage(), 95), CodecError);
    EXPECT_THROW(jpegRoundTrip(PixelImage(70000, 1), 95), CodecError);
}

// The canvas form holds the same pixels as 0xAARRGGBB words; it reuses the buffer of an image
// it is given, but never one that another copy still reads.
TEST(JpegEncodeDestination, PremultipliedRoundTripLeavesSharedPixelsAlone)
{
    const PixelImage image = noise(123, 77);
    const PixelImage before = image.copy();
    const PixelImage expected = jpegRoundTrip(image, 95);
    const QImage canvas = jpegRoundTripPremultiplied(image, 95);
    EXPECT_EQ(image, before);
    ASSERT_EQ(canvas.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(canvas.size(), QSize(123, 77));
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 123; ++x) {
            const std::uint8_t* p = expected.pixel(x, y);
            ASSERT_EQ(canvas.pixel(x, y), qRgba(p[0], p[1], p[2], 255)) << x << ", " << y;
        }
    }
    EXPECT_THROW(jpegRoundTripPremultiplied(PixelImage(), 95), CodecError);
}
