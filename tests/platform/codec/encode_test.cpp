/*
 * Checks the JPEG encoder's output structure across qualities, and how out-of-range qualities,
 * alpha and an empty image are handled.
 */
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"
#include "support/colour_fixtures.h"
#include "support/jpeg_inspect.h"

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

TEST(JpegEncode, BaselineFullChromaStandardTablesAndOnlyAJfifHeader)
{
    const PixelImage img = blockPattern(37, 21, 5);
    for (int quality : {1, 10, 49, 50, 88, 92, 95, 100}) {
        const QByteArray jpeg = encodeJpeg(img, quality);
        // encodingMismatch gives an empty string when the file has the expected structure for that
        // quality, and a description otherwise.
        EXPECT_EQ(encodingMismatch(jpeg, quality), "") << quality;
        const JpegStructure s = inspectJpeg(jpeg);
        EXPECT_EQ(s.width, 37);
        EXPECT_EQ(s.height, 21);
    }
    // The check itself tells another encoder's output apart.
    EXPECT_NE(encodingMismatch(encodeWithQt(img, "jpeg", 90), 90), "");
}

TEST(JpegEncode, QualityIsLimitedAndAlphaDropped)
{
    PixelImage img = blockPattern(16, 16, 4);
    for (std::size_t i = 3; i < img.byteCount(); i += 4)
        img.data()[i] = 7;
    // Qualities outside 1 to 100 are clamped: 0 encodes exactly as 1, and 250 exactly as 100.
    EXPECT_EQ(encodeJpeg(img, 0), encodeJpeg(img, 1));
    EXPECT_EQ(encodeJpeg(img, 250), encodeJpeg(img, 100));
    const PixelImage back = decode(encodeJpeg(img, 100)).value();
    EXPECT_EQ(back.pixel(5, 5)[3], 255);
    // Every alpha byte was 7, yet the decoded colours must match an opaque copy within 4, so alpha
    // plays no part in the colours.
    EXPECT_LE(maxChannelDifference(back, [&] {
        PixelImage opaque = img;
        for (std::size_t i = 3; i < opaque.byteCount(); i += 4)
            opaque.data()[i] = 255;
        return opaque;
    }()), 4);
    EXPECT_THROW(encodeJpeg(PixelImage(), 90), CodecError);
}
