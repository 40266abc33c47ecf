#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"
#include "support/jpeg_inspect.h"

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

TEST(JpegEncode, BaselineFullChromaStandardTablesAndOnlyAJfifHeader)
{
    const PixelImage img = blockPattern(37, 21, 5);
    for (int quality : {1, 10, 49, 50, 88, 92, 95, 100}) {
        SCOPED_TRACE(quality);
        const JpegStructure s = inspectJpeg(encodeJpeg(img, quality));
        EXPECT_EQ(s.frameMarker, 0xC0);
        EXPECT_EQ(s.precision, 8);
        EXPECT_EQ(s.width, 37);
        EXPECT_EQ(s.height, 21);
        ASSERT_EQ(s.components.size(), 3u);
        for (const auto& c : s.components) {
            EXPECT_EQ(c.h, 1);
            EXPECT_EQ(c.v, 1);
        }
        EXPECT_EQ(s.components[0].table, 0);
        EXPECT_EQ(s.components[1].table, 1);
        EXPECT_EQ(s.components[2].table, 1);
        ASSERT_EQ(s.quantTables.size(), 2u);
        EXPECT_EQ(s.quantTables.at(0), ijgQuantTable(quality, false));
        EXPECT_EQ(s.quantTables.at(1), ijgQuantTable(quality, true));
        ASSERT_EQ(s.huffmanBits.size(), 4u);
        EXPECT_EQ(s.huffmanBits.at(0x00), standardHuffmanBits(false, false));
        EXPECT_EQ(s.huffmanBits.at(0x01), standardHuffmanBits(false, true));
        EXPECT_EQ(s.huffmanBits.at(0x10), standardHuffmanBits(true, false));
        EXPECT_EQ(s.huffmanBits.at(0x11), standardHuffmanBits(true, true));

        int app = 0;
        for (const auto& seg : s.segments) {
            EXPECT_NE(seg.marker, 0xFE) << "comment segment";
            if (seg.marker >= 0xE0 && seg.marker <= 0xEF) {
                ++app;
                EXPECT_EQ(seg.marker, 0xE0);
                // "JFIF\0", version 1.1, no units, density 1 × 1, no thumbnail.
                EXPECT_EQ(seg.payload, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
            }
        }
        EXPECT_EQ(app, 1);
        EXPECT_EQ(s.segments.front().marker, 0xE0);
    }
}

TEST(JpegEncode, QualityIsLimitedAndAlphaDropped)
{
    PixelImage img = blockPattern(16, 16, 4);
    for (std::size_t i = 3; i < img.byteCount(); i += 4)
        img.data()[i] = 7;
    EXPECT_EQ(encodeJpeg(img, 0), encodeJpeg(img, 1));
    EXPECT_EQ(encodeJpeg(img, 250), encodeJpeg(img, 100));
    const PixelImage back = decode(encodeJpeg(img, 100)).value();
    EXPECT_EQ(back.pixel(5, 5)[3], 255);
    EXPECT_LE(maxChannelDifference(back, [&] {
        PixelImage opaque = img;
        for (std::size_t i = 3; i < opaque.byteCount(); i += 4)
            opaque.data()[i] = 255;
        return opaque;
    }()), 4);
    EXPECT_THROW(encodeJpeg(PixelImage(), 90), CodecError);
}
