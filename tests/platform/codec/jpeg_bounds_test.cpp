#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using namespace quilra;
using namespace quilra::test;

namespace {

QByteArray progressiveJpeg(const PixelImage& image)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_simple_progression(&cinfo);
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

QByteArray withoutEndMarker(const QByteArray& jpeg)
{
    EXPECT_TRUE(jpeg.endsWith("\xFF\xD9"));
    return jpeg.left(jpeg.size() - 2);
}

// The file with its first scan (SOS marker to the next marker) repeated `copies` times.
QByteArray withRepeatedFirstScan(const QByteArray& jpeg, int copies)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    qsizetype end = sos + 2;
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    const QByteArray scan = jpeg.mid(sos, end - sos);
    return jpeg.left(sos) + scan.repeated(copies) + jpeg.mid(end);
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
