#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace quilra;
using namespace quilra::test;

namespace {

QByteArray withoutEndMarker(const QByteArray& jpeg)
{
    EXPECT_TRUE(jpeg.endsWith("\xFF\xD9"));
    return jpeg.left(jpeg.size() - 2);
}

TEST(JpegBounds, ImageDataCompleteWithoutItsEndMarkerOpens)
{
    const PixelImage image = blockPattern(200, 136, 8);
    const QByteArray baseline = encodeJpeg(image, 90);
    const QByteArray progressive = progressiveJpeg(image);
    for (const QByteArray& jpeg : {baseline, progressive}) {
        const PixelImage whole = decode(jpeg).value();
        const std::optional<PixelImage> cut = decode(withoutEndMarker(jpeg));
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(*cut, whole);
        // Cut inside the image data: still refused.
        EXPECT_THROW(decode(jpeg.left(jpeg.size() * 2 / 3)), CodecError);
    }
}

TEST(JpegBounds, FilesWithHundredsOfScansAreRefusedQuickly)
{
    const QByteArray progressive = progressiveJpeg(blockPattern(640, 480, 16));
    // A dozen scans is what cameras and web encoders write.
    EXPECT_TRUE(decode(withRepeatedFirstScan(progressive, 2)).has_value());
    QElapsedTimer clock;
    clock.start();
    try {
        decode(withRepeatedFirstScan(progressive, 120));
        ADD_FAILURE() << "decoded";
    } catch (const CodecError& e) {
        EXPECT_NE(std::string(e.what()).find("too many scans"), std::string::npos) << e.what();
    }
    EXPECT_LT(clock.elapsed(), 2000);
}

} // namespace
