#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"

#include "codec_fixtures.h"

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

// Encoding on one thread while another decodes must give exactly what decoding the finished
// bytes gives: from a single chunk of output to many (noise at quality 100 writes about
// 4 bytes a pixel).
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
    };
    for (const Case& c : cases) {
        const PixelImage expected = decode(encodeJpeg(c.image, c.quality)).value();
        EXPECT_EQ(jpegRoundTrip(c.image, c.quality), expected) << c.image.width() << " × " << c.image.height();
    }
    EXPECT_THROW(jpegRoundTrip(PixelImage(), 95), CodecError);
    EXPECT_THROW(jpegRoundTrip(PixelImage(70000, 1), 95), CodecError);
}
