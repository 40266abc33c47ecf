/*
 * Builds small TIFF files whose EXIF IFD holds a maker note made by a callback, parses them, and
 * checks the "MakerNote" keys decoded for each make. The callback gets the file offset at which
 * the note will sit and the file's byte order. Notes that hold file-based offsets build their IFD
 * at that offset, while notes that count offsets from themselves ignore it. The cases cover Nikon
 * notes with their own TIFF header, older Nikon notes and notes without a label, Canon arrays of
 * shorts, and Olympus and Fujifilm notes. A damaged note must still leave the rest of the map
 * intact.
 */
#include "exif_test_files.h"

#include "platform/exif/exif_parser.h"

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

namespace {

QString text(const ExifTagMap& map, const char* key)
{
    return map.printable(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
}

ByteOrder other(ByteOrder o)
{
    return o == ByteOrder::little ? ByteOrder::big : ByteOrder::little;
}

// A file of `make` whose EXIF IFD carries a maker note made by `note`.
QByteArray withMakerNote(ByteOrder order, const QByteArray& make, std::function<QByteArray(std::uint32_t, ByteOrder)> note,
                         const QByteArray& model = "Some Model")
{
    TiffBuilder b(order);
    auto exif = b.ifd();
    // The EXIF IFD always carries a rational 8/1 and a short 1 beside the note. The damaged-note
    // test reads these back as "8" and "sRGB" to show that the tags around a bad note survive.
    exif->rationals(0x829D, {{8, 1}}).makerNote(std::move(note)).shorts(0xA001, {1});
    auto ifd0 = b.ifd();
    ifd0->ascii(0x010F, make).ascii(0x0110, model).child(0x8769, exif);
    return b.build(ifd0);
}

} // namespace

TEST(ExifMakerNotes, NikonNotesWithTheirOwnHeaderInEitherByteOrder)
{
    for (ByteOrder fileOrder : {ByteOrder::little, ByteOrder::big}) {
        for (ByteOrder noteOrder : {fileOrder, other(fileOrder)}) {
            // Tags each of the four file and note byte order pairs with a number built from both
            // orders, so a failure shows which pair broke.
            SCOPED_TRACE(int(fileOrder) * 2 + int(noteOrder));
            const QByteArray file = withMakerNote(fileOrder, "NIKON CORPORATION", [noteOrder](std::uint32_t, ByteOrder) {
                TiffBuilder inner(noteOrder);
                auto ifd = inner.ifd();
                ifd->ascii(0x0004, "FINE   ").longs(0x00A7, {3619}).shorts(0x0087, {7}).raw(0x000E, tUndefined, 4, QByteArray("\x04\x01\x06\x00", 4));
                // The 10-byte "Nikon" header comes before a complete inner TIFF in the note's own
                // byte order. Its offsets count from that inner header, which is why the
                // out-of-line "FINE   " text must be read through the note's offsets.
                return QByteArray("Nikon\0\x02\x10\0\0", 10) + inner.build(ifd);
            });
            const ExifTagMap map = ExifParser::parse(file);
            EXPECT_EQ(text(map, "MakerNote TotalShutterReleases"), QStringLiteral("3619"));
            EXPECT_EQ(text(map, "MakerNote Quality"),
                      QStringLiteral("FINE   ")); // text read through the note's own offsets
            EXPECT_EQ(text(map, "MakerNote FlashMode"), QStringLiteral("Fired, External"));
            EXPECT_EQ(text(map, "MakerNote ExposureDifference"), QStringLiteral("+2/3 EV"));
            EXPECT_EQ(text(map, "EXIF ColorSpace"), QStringLiteral("sRGB"));
        }
    }
}

TEST(ExifMakerNotes, OlderNikonAndUnlabelledNotesUseTheFileOffsets)
{
    // The older Nikon note has an 8-byte header and an IFD built at at + 8. It holds only inline
    // shorts, so it checks that the IFD is found right after that header.
    const QByteArray type1 = withMakerNote(ByteOrder::little, "NIKON", [](std::uint32_t at, ByteOrder o) {
        return QByteArray("Nikon\0\x01\0", 8) + ifdAt({{0x0003, tShort, 1, u16(6, o)}, {0x0007, tShort, 1, u16(5, o)}}, at + 8, o);
    });
    EXPECT_EQ(text(ExifParser::parse(type1), "MakerNote Quality"), QStringLiteral("SXGA Fine"));
    EXPECT_EQ(text(ExifParser::parse(type1), "MakerNote WhiteBalance"), QStringLiteral("Cloudy"));

    const QByteArray unlabelled = withMakerNote(ByteOrder::big, "NIKON", [](std::uint32_t at, ByteOrder o) {
        // The unlabelled note is a bare IFD at the note's own file offset. Its 16-byte rational
        // pair does not fit inline, so it is stored at at + 2 + 3 * 12 + 4 = at + 42. It reads
        // back as "[18, 70]" only if offsets count from the file.
        return ifdAt({{0x00A7, tLong, 1, u32(526, o)}, {0x0002, tShort, 2, u16(0, o) + u16(200, o)},
                      {0x0084, tRational, 2, u32(18, o) + u32(1, o) + u32(70, o) + u32(1, o)}},
                     at, o);
    });
    const ExifTagMap map = ExifParser::parse(unlabelled);
    EXPECT_EQ(text(map, "MakerNote TotalShutterReleases"), QStringLiteral("526"));
    EXPECT_EQ(text(map, "MakerNote ISOSetting"), QStringLiteral("[0, 200]"));
    EXPECT_EQ(text(map, "MakerNote LensMinMaxFocalMaxAperture"), QStringLiteral("[18, 70]"));
}

TEST(ExifMakerNotes, CanonNotesAndTheirArraysOfShorts)
{
    const QByteArray file = withMakerNote(ByteOrder::little, "Canon", [](std::uint32_t at, ByteOrder o) {
        QByteArray settings; // index 0 is the array's length; 1 Macromode, 3 Quality, 4 FlashMode
        for (std::uint16_t v : {10, 2, 0, 5, 2, 9, 9, 9, 9, 9})
            settings += u16(v, o);
        QByteArray shot;
        // Ten shorts that are all zero except at index 7. The decoded SelfTimer and WhiteBalance
        // values below come from this array.
        for (int i = 0; i < 10; ++i)
            shot += u16(i == 7 ? 1 : 0, o);
        // The 12-byte ImageType text and both 20-byte short arrays are too long to sit inline, so
        // they land after the IFD. The text keeps its trailing spaces and stops at its zero byte.
        return ifdAt({{0x0001, tShort, 10, settings},
                      {0x0004, tShort, 10, shot},
                      {0x0006, tAscii, 12, QByteArray("IMG:JPEG   \0", 12)},
                      {0x0008, tLong, 1, u32(1171771, o)}},
                     at, o);
    }, "Canon EOS 40D");
    const ExifTagMap map = ExifParser::parse(file);
    EXPECT_EQ(text(map, "MakerNote ImageType"), QStringLiteral("IMG:JPEG   "));
    EXPECT_EQ(text(map, "MakerNote ImageNumber"), QStringLiteral("1171771"));
    EXPECT_EQ(text(map, "MakerNote Macromode"), QStringLiteral("Normal"));
    EXPECT_EQ(text(map, "MakerNote Quality"), QStringLiteral("Superfine"));
    EXPECT_EQ(text(map, "MakerNote FlashMode"), QStringLiteral("On"));
    EXPECT_EQ(text(map, "MakerNote SelfTimer"), QStringLiteral("0"));
    EXPECT_EQ(text(map, "MakerNote WhiteBalance"), QStringLiteral("Sunny"));
    EXPECT_FALSE(map.contains(QStringLiteral("MakerNote Tag 0x0001"))); // replaced by its decoded elements
    EXPECT_FALSE(map.contains(QStringLiteral("MakerNote Tag 0x0004")));
}

TEST(ExifMakerNotes, OlympusAndFujifilmNotesCountOffsetsFromTheNote)
{
    for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
        const QByteArray olympus = withMakerNote(o, "OLYMPUS IMAGING CORP.", [](std::uint32_t, ByteOrder order) {
            // Twelve bytes of header: "OLYMPUS\0", a byte order mark, and two bytes in that order.
            // The IFD is built at offset 12, so its out-of-line firmware text lies at note offset
            // 12 + 2 + 36 + 4 = 54, counted from the note and not from the file.
            const QByteArray header = QByteArray("OLYMPUS\0", 8) + (order == ByteOrder::little ? QByteArray("II\x03\0", 4) : QByteArray("MM\0\x03", 4));
            return header + ifdAt({{0x0201, tShort, 1, u16(3, order)},
                                   {0x0200, tLong, 3, u32(0, order) + u32(4, order) + u32(1, order)},
                                   {0x0207, tAscii, 10, QByteArray("Firmware1\0", 10)}},
                                  12, order);
        });
        const ExifTagMap om = ExifParser::parse(olympus);
        EXPECT_EQ(text(om, "MakerNote JPEGQual"), QStringLiteral("SHQ"));
        EXPECT_EQ(text(om, "MakerNote SpecialMode"), QStringLiteral("Normal - Sequence 4 - Left to right"));
        EXPECT_EQ(text(om, "MakerNote SoftwareRelease"), QStringLiteral("Firmware1"));

        const QByteArray fuji = withMakerNote(o, "FUJIFILM", [](std::uint32_t, ByteOrder) {
            const ByteOrder le = ByteOrder::little; // always little-endian, whatever the file
            // "FUJIFILM" is followed by a little-endian 12 that points at the IFD, 12 bytes into
            // the note. The 9-byte serial text then lies at note offset 54, and the file's byte
            // order must not change how these are read.
            return QByteArray("FUJIFILM") + u32(12, le)
                + ifdAt({{0x1032, tShort, 1, u16(12, le)}, {0x1010, tShort, 1, u16(2, le)}, {0x0010, tAscii, 9, QByteArray("SN-12345\0", 9)}}, 12, le);
        });
        const ExifTagMap fm = ExifParser::parse(fuji);
        EXPECT_EQ(text(fm, "MakerNote ExposureCount"), QStringLiteral("12"));
        EXPECT_EQ(text(fm, "MakerNote FlashMode"), QStringLiteral("Off"));
        EXPECT_EQ(text(fm, "MakerNote InternalSerialNumber"), QStringLiteral("SN-12345"));
    }
}

TEST(ExifMakerNotes, ADamagedNoteLeavesTheRestOfTheMap)
{
    const QByteArray garbage[] = {
        QByteArray("Nikon\0\x02\x10\0\0XX\0*\0\0\0\x08", 18),       // no byte order in its header
        QByteArray("Nikon\0\x02\x10\0\0II*\0\xff\xff\xff\x7f", 18), // its IFD far outside
        QByteArray(40, '\xff'),                                     // an unlabelled note of junk
    };
    // Each junk note sits in an otherwise valid NIKON file. The map must keep the IFD0 and EXIF
    // tags and the raw "EXIF MakerNote" entry itself.
    for (const QByteArray& note : garbage) {
        const ExifTagMap map = ExifParser::parse(withMakerNote(ByteOrder::little, "NIKON", [note](std::uint32_t, ByteOrder) { return note; }));
        EXPECT_EQ(text(map, "Image Make"), QStringLiteral("NIKON"));
        EXPECT_EQ(text(map, "EXIF FNumber"), QStringLiteral("8"));
        EXPECT_EQ(text(map, "EXIF ColorSpace"), QStringLiteral("sRGB"));
        EXPECT_TRUE(map.contains(QStringLiteral("EXIF MakerNote")));
    }
}
