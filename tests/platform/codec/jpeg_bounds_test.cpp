#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    }
}

// The rows [0, rows) of two images of the same width, as images of their own.
PixelImage topRows(const PixelImage& image, int rows)
{
    return PixelImage::fromRgba(image.constData(), image.width(), rows, image.stride());
}

// The mean difference of the colour channels of two images of the same size.
double meanDifference(const PixelImage& a, const PixelImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
    return sum / (3.0 * a.width() * a.height());
}

// The offset just past the start-of-scan marker's segment of the first scan.
qsizetype firstScanData(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    EXPECT_GT(sos, 0);
    return sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

TEST(JpegBounds, AFileCutShortGivesTheRowsItHolds)
{
    // Rows of 16 (a row of MCUs of 2×2-subsampled files) in distinct blocks, so that what
    // was decoded shows against the decoder's grey fill.
    const PixelImage image = blockPattern(640, 480, 8);
    const QByteArray baseline = encodeJpeg(image, 90);
    const QByteArray progressive = progressiveJpeg(image);
    struct Case {
        const char* what;
        const QByteArray& jpeg;
        double kept;
    };
    const Case cases[] = {
        {"baseline, 10 %", baseline, 0.10}, {"baseline, 50 %", baseline, 0.50}, {"baseline, 99 %", baseline, 0.99},
        {"progressive, 50 %", progressive, 0.50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const PixelImage whole = decode(k.jpeg).value();
        const QByteArray cut = k.jpeg.left(qsizetype(k.jpeg.size() * k.kept));
        const PixelImage decoded = decode(cut).value();
        ASSERT_EQ(decoded.width(), 640);
        ASSERT_EQ(decoded.height(), 480);
        if (&k.jpeg == &baseline) {
            // The first rows, wholly in the bytes kept, are the photo's; the last are fill.
            const int kept = std::max(16, int(480 * k.kept) / 16 * 16 - 32);
            EXPECT_EQ(topRows(decoded, kept), topRows(whole, kept));
            if (k.kept < 0.9) {
                EXPECT_EQ(std::memcmp(decoded.pixel(0, 479), decoded.pixel(639, 479), 4), 0);
                EXPECT_NE(std::memcmp(decoded.pixel(639, 479), whole.pixel(639, 479), 3), 0);
            }
        } else {
            // The scans that are whole give the photo at a coarser grain.
            EXPECT_LT(meanDifference(topRows(decoded, 16), topRows(whole, 16)), 16.0);
        }
        // The reduced and the banded decodes take the same rows.
        EXPECT_EQ(decodeReduced(cut, 160).value().width(), 160);
        std::atomic<int> worked{0};
        decodeReduced(cut, 0, [&](PixelImage&, int begin, int end) { worked += end - begin; });
        EXPECT_EQ(worked.load(), 480);
    }
}

TEST(JpegBounds, AFileCutBeforeItsFirstRowIsRefused)
{
    const QByteArray jpeg = encodeJpeg(blockPattern(640, 480, 8), 90);
    const qsizetype data = firstScanData(jpeg);
    const qsizetype cuts[] = {
        jpeg.indexOf("\xFF\xC4") + 10, // in a Huffman table
        data - 4,                       // in the first scan's header
        data,                           // at its first byte of image data
        data + 20,                      // inside its first row of MCUs
    };
    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        try {
            decode(jpeg.left(cut));
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            EXPECT_NE(std::string(e.what()).find("Damaged JPEG image"), std::string::npos) << e.what();
        }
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
