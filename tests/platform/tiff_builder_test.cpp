/*
 * Checks TiffBuilder by reading its output back with two small readers. The tests check the
 * byte-order mark, IFD entry counts, values inline and out of line, a child IFD, and a blob with
 * its length, in both byte orders. A second test checks that a JPEG given an EXIF segment by
 * jpegWithExif still decodes with Qt at its size.
 */
#include "support/tiff_builder.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace quilra::test;

namespace {
// Builds the value from four bytes starting at `at`; in little-endian order the first byte is the
// lowest.
std::uint32_t rd32(const QByteArray& b, int at, ByteOrder o)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = o == ByteOrder::little ? 8 * i : 8 * (3 - i);
        v |= std::uint32_t(uchar(b[at + i])) << shift;
    }
    return v;
}
std::uint16_t rd16(const QByteArray& b, int at, ByteOrder o)
{
    return o == ByteOrder::little ? std::uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8)
                                  : std::uint16_t(uchar(b[at]) << 8 | uchar(b[at + 1]));
}
} // namespace

TEST(TiffBuilder, WritesInlineAndOutOfLineValuesChildrenAndBlobsInBothOrders)
{
    for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
        TiffBuilder b(o);
        auto exif = b.ifd();
        exif->rationals(0x829D, {{28, 10}});
        auto ifd0 = b.ifd();
        ifd0->ascii(0x010F, "Maker").shorts(0x0112, {6}).child(0x8769, exif).blob(513, 514, QByteArray("JPEGDATA"));
        const QByteArray t = b.build(ifd0);

        EXPECT_EQ(t.left(2), o == ByteOrder::little ? QByteArray("II") : QByteArray("MM"));
        // Offset 4 holds the first IFD's offset. There, a 2-byte entry count precedes 12-byte
        // entries, so entry k's value field is at ifd0At + 2 + 12k + 8.
        const int ifd0At = int(rd32(t, 4, o));
        // The blob writes two entries, data offset and length, so four calls give five entries.
        ASSERT_EQ(rd16(t, ifd0At, o), 5);
        // Make: 6 bytes, out of line.
        EXPECT_EQ(rd16(t, ifd0At + 2, o), 0x010F);
        // "Maker" with its terminating NUL is 6 bytes, too long for the 4-byte value field, so the
        // field holds an offset.
        EXPECT_EQ(t.mid(int(rd32(t, ifd0At + 2 + 8, o)), 6), QByteArray("Maker\0", 6));
        // Orientation inline.
        EXPECT_EQ(rd16(t, ifd0At + 14 + 8, o), 6);
        // EXIF child with its rational.
        const int exifAt = int(rd32(t, ifd0At + 26 + 8, o));
        EXPECT_EQ(rd16(t, exifAt, o), 1);
        const int ratAt = int(rd32(t, exifAt + 2 + 8, o));
        EXPECT_EQ(rd32(t, ratAt, o), 28u);
        EXPECT_EQ(rd32(t, ratAt + 4, o), 10u);
        // Blob and its length.
        EXPECT_EQ(t.mid(int(rd32(t, ifd0At + 38 + 8, o)), 8), QByteArray("JPEGDATA"));
        // The fifth entry holds the blob's byte count, 8 for "JPEGDATA".
        EXPECT_EQ(rd32(t, ifd0At + 50 + 8, o), 8u);
    }
}

TEST(TiffBuilder, JpegWithExifDecodesAndCarriesTheSegment)
{
    const QByteArray jpeg = makeJpeg(64, 48);
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->shorts(0x0112, {1});
    const QByteArray withExif = jpegWithExif(jpeg, b.build(ifd0));
    // After the 2-byte start marker and the segment's 2-byte marker and 2-byte length comes the
    // segment identifier.
    EXPECT_EQ(withExif.mid(6, 6), QByteArray("Exif\0\0", 6));
    const QImage img = QImage::fromData(withExif);
    EXPECT_EQ(img.size(), QSize(64, 48));
}
