#include "platform/codec/jpeg_encode.h"
#include "platform/codec/jpeg_library.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace quilra;

namespace {

// What one libjpeg compressor writes for `image` with the app's parameters, row by row.
QByteArray oneCompressor(const PixelImage& image, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    setJpegWriteParameters(&cinfo, image.width(), image.height(), JCS_EXT_RGBA, quality);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

PixelImage noise(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 255);
    PixelImage image(width, height);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.data()[i] = std::uint8_t(any(rng));
    return image;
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
        {"noise: codes of every length, much stuffing", noise(203, 149, 7), 92},
        {"noise at quality 100", noise(64, 97, 8), 100},
        {"flat: the shortest codes", flat(640, 200, 200), 92},
        {"flat at quality 1", flat(99, 70, 13), 1},
        {"one pixel", noise(1, 1, 9), 92},
        {"one band only", noise(19, 31, 10), 92},
        {"one row of pixels", noise(333, 1, 11), 92},
        {"one column of pixels", noise(1, 333, 12), 92},
        {"sides that are not whole blocks", test::blockPattern(1001, 733, 3), 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeJpeg(c.image, c.quality), oneCompressor(c.image, c.quality));
    }
}
