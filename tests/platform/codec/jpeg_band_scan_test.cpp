#include "platform/codec/jpeg_encode.h"
#include "platform/codec/jpeg_library.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"
#include "support/random_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quilra;

namespace {

// What one libjpeg compressor writes for `image` with the app's parameters, row by row.
QByteArray oneCompressor(const PixelImage& image, int quality)
{
    return test::libjpegCompress(
        image.width(), image.height(), JCS_EXT_RGBA,
        [&](jpeg_compress_struct& cinfo) {
            setJpegWriteParameters(&cinfo, image.width(), image.height(), JCS_EXT_RGBA, quality);
        },
        [&image](int y) { return image.row(y); });
}

PixelImage flat(int width, int height, std::uint8_t level)
{
    PixelImage image(width, height);
    std::fill(image.data(), image.data() + image.byteCount(), level);
    return image;
}

} // namespace

// The bands are Huffman coded apart and put together bit by bit; the bytes must be those
// of one compressor: whatever the bands' bits leave over at their ends, wherever the
// stuffing falls, however the DC values run on from band to band.
TEST(JpegBandScan, EncodingGivesTheBytesOfOneCompressor)
{
    struct Case {
        const char* what;
        PixelImage image;
        int quality;
    };
    const Case cases[] = {
        {"a photo-like pattern, many bands", test::blockPattern(301, 517, 7), 92},
        {"noise: codes of every length, much stuffing", test::randomPixels(203, 149, 7), 92},
        {"noise at quality 100", test::randomPixels(64, 97, 8), 100},
        {"flat: the shortest codes", flat(640, 200, 200), 92},
        {"flat at quality 1", flat(99, 70, 13), 1},
        {"one pixel", test::randomPixels(1, 1, 9), 92},
        {"one band only", test::randomPixels(19, 31, 10), 92},
        {"one row of pixels", test::randomPixels(333, 1, 11), 92},
        {"one column of pixels", test::randomPixels(1, 333, 12), 92},
        {"sides that are not whole blocks", test::blockPattern(1001, 733, 3), 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeJpeg(c.image, c.quality), oneCompressor(c.image, c.quality));
    }
}
