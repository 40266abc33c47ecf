/*
 * Tests bounds-checked byte reading. ByteReader reads 8, 16 and 32-bit values in either byte order
 * and answers empty for any range not wholly inside its buffer, including negative, overflowing
 * and extreme offsets and lengths. tiff::readHeader and tiff::Ifd read a header, a directory and
 * its entries only as far as the bytes go. findJpegExifSegment walks JPEG markers to the first
 * Exif APP1 segment before scan data and reports where its TIFF data starts and how long it is.
 */
#include "platform/bytes/byte_reader.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/bytes/tiff_ifd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace quilra;

namespace {

// Adding any positive length to this overflows int64, so a range check that simply added at and
// length would go wrong.
constexpr std::int64_t maxOffset = std::numeric_limits<std::int64_t>::max();

} // namespace

TEST(ByteReader, ReadsInBothOrdersAndNothingOutside)
{
    // Five bytes: le reads the least significant byte first, and be, a copy in the other order,
    // reads the most significant first.
    const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    const ByteReader le(data, sizeof data, true);
    const ByteReader be = le.inOrder(false);
    EXPECT_EQ(le.u16(0), 0x0201);
    EXPECT_EQ(be.u16(0), 0x0102);
    // Bytes 1 to 4, read low byte first.
    EXPECT_EQ(le.u32(1), 0x05040302u);
    EXPECT_EQ(be.u32(1), 0x02030405u);
    EXPECT_EQ(le.u8(4), 0x05);

    struct Range {
        std::int64_t at;
        std::int64_t length;
    };
    // Each range ends past byte 5, starts below 0, or overflows when its ends are added. {4, 2}
    // ends at 6, {1, maxOffset} overflows, and {0, -1} has a negative length.
    const Range outside[] = {{5, 1}, {4, 2}, {-1, 1}, {0, 6}, {maxOffset, 1}, {1, maxOffset}, {maxOffset, maxOffset},
                             {std::numeric_limits<std::int64_t>::min(), 2}, {0, -1}};
    for (const Range& r : outside) {
        SCOPED_TRACE(testing::Message() << r.at << "+" << r.length);
        EXPECT_FALSE(le.has(r.at, r.length));
        EXPECT_FALSE(le.bytes(r.at, r.length).has_value());
    }
    // Four bytes from 2 would need index 5, one past the end.
    EXPECT_FALSE(le.u32(2).has_value());
    EXPECT_FALSE(le.u16(maxOffset).has_value());
    EXPECT_FALSE(le.u8(-1).has_value());
    // An empty range ending exactly at the end still counts as inside.
    EXPECT_TRUE(le.has(5, 0));
    // Three bytes from 3 would need index 5.
    EXPECT_FALSE(le.matches(3, "\x04\x05\x06"));
    EXPECT_FALSE(ByteReader().u8(0).has_value());
}

TEST(TiffIfd, EntriesInsideTheBufferOnly)
{
    // "II*\0", IFD at 8 with two entries of which only the first fits.
    QByteArray bytes("II*\0\x08\0\0\0" "\x02\0" "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" "\x0F\x01\x02\0", 26);
    const auto header = tiff::readHeader(ByteReader(bytes));
    ASSERT_TRUE(header.has_value());
    // The directory is read in the byte order the header reported, from the offset it gave.
    const auto ifd = tiff::Ifd::at(ByteReader(bytes, header->little), header->firstIfd);
    ASSERT_TRUE(ifd.has_value());
    // The count field says 2 even though only one entry fits, and complete() reports that gap.
    EXPECT_EQ(ifd->count(), 2);
    EXPECT_FALSE(ifd->complete());
    const auto first = ifd->entry(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->tag, 274);
    EXPECT_EQ(first->inlineUnsigned(), 6u);
    // The entry starts at byte 10, and its value field sits 8 bytes into the entry.
    EXPECT_EQ(first->valuesAt(), 10 + 8);
    EXPECT_FALSE(ifd->entry(1).has_value());
    // No bytes are left for the link to a next directory.
    EXPECT_FALSE(ifd->next().has_value());
    // One byte at 25 cannot hold the entry count.
    EXPECT_FALSE(tiff::Ifd::at(ByteReader(bytes), 25).has_value());
    // Seven bytes are one short of the 8-byte header, which ends with the first directory's
    // offset.
    EXPECT_FALSE(tiff::readHeader(ByteReader(bytes.left(7))).has_value());
}

TEST(JpegExifSegment, FirstExifApp1BeforeTheImageData)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<std::int64_t> tiffOffset;
        bool complete = true;
    };
    // Marker, a length of 14, the six Exif bytes, then 6 bytes of TIFF data, so the TIFF starts 10
    // bytes into the segment.
    const QByteArray exif("\xFF\xE1\x00\x0E" "Exif\0\0" "II*\0\x08\0", 16);
    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray app0("\xFF\xE0\x00\x04\0\0", 6);
    // Offsets are the bytes before the segment plus 10: 2 after the start marker alone, 8 after
    // APP0, 4 after two-byte markers, 10 after the 8-byte XMP segment. The length is 14, less 2
    // for the length field and 6 for the Exif bytes.
    const Case cases[] = {
        {"right after the start", soi + exif, 12},
        {"after an APP0", soi + app0 + exif, 18},
        {"after fill bytes", soi + QByteArray("\xFF\xFF", 2) + exif, 14},
        {"after a restart marker", soi + QByteArray("\xFF\xD0", 2) + exif, 14},
        {"an XMP APP1 first", soi + QByteArray("\xFF\xE1\x00\x06" "http", 8) + exif, 20},
        {"\"Exif\" without its two zeros", soi + QByteArray("\xFF\xE1\x00\x0E" "ExifII*\0\x08\0\0\0", 16), std::nullopt},
        {"after the start of scan", soi + QByteArray("\xFF\xDA\x00\x04\0\0", 6) + exif, std::nullopt},
        {"a segment shorter than its header", soi + QByteArray("\xFF\xE0\x00\x01", 4) + exif, std::nullopt},
        {"a marker without FF", soi + QByteArray("\x00\xE1", 2) + exif, std::nullopt},
        {"a truncated segment", soi + exif.left(12), 12, false},
        {"the start only", soi, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findJpegExifSegment(c.bytes);
        ASSERT_EQ(found.has_value(), c.tiffOffset.has_value());
        if (found) {
            EXPECT_EQ(found->tiffOffset, *c.tiffOffset);
            EXPECT_EQ(found->tiffLength, 6);
            // The truncated case keeps only 2 of the 6 TIFF bytes, so its segment is found but not
            // complete.
            EXPECT_EQ(found->completeIn(c.bytes.size()), c.complete);
        }
    }
}
