/*
 * Tests the EXIF parser on files built in memory. A table of containers wraps the same sample TIFF
 * in TIFF, JPEG, ORF, RW2, PNG, WebP, HEIC and AVIF forms, in both byte orders. Each one must give
 * the sample tags, and every prefix of each one cut every 3 bytes must parse without inventing or
 * changing tags. Further tests pin the order in which tags from sub-IFDs appear, the printed forms
 * of values, the limits on text length, the ending of IFD cycles, empty results for unknown or
 * broken headers, and how few pages a file-backed source reads.
 */
#include "exif_test_files.h"

#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace quilra;
using namespace quilra::test;

namespace {

QString text(const ExifTagMap& map, const char* key)
{
    return map.printable(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
}

// Keys in the map's own iteration order, which the ordering test compares as a whole list.
QStringList keys(const ExifTagMap& map)
{
    QStringList out;
    for (const ExifTag& t : map)
        out << t.key;
    return out;
}

// The values that sampleTiff stores, as the parser prints them. Rationals are reduced and signed,
// so 28/10 prints "14/5" and -2/6 prints "-1/3", and 187/10 stays as it is. Whole rationals lose
// their "/1", so the GPS latitude 33/1, 51/1, 2411/100 prints "[33, 51, 2411/100]". Orientation 6
// prints "Rotated 90 CW".
void expectSampleTags(const ExifTagMap& map)
{
    EXPECT_EQ(text(map, "Image Make"), QStringLiteral("Maker"));
    EXPECT_EQ(text(map, "Image Model"), QStringLiteral("Model X"));
    EXPECT_EQ(text(map, "Image Orientation"), QStringLiteral("Rotated 90 CW"));
    EXPECT_EQ(text(map, "EXIF ExposureTime"), QStringLiteral("1/250"));
    EXPECT_EQ(text(map, "EXIF FNumber"), QStringLiteral("14/5"));
    EXPECT_EQ(text(map, "EXIF ExposureProgram"), QStringLiteral("Program Normal"));
    EXPECT_EQ(text(map, "EXIF ISOSpeedRatings"), QStringLiteral("400"));
    EXPECT_EQ(text(map, "EXIF DateTimeOriginal"), QStringLiteral("2024:05:01 14:22:10"));
    EXPECT_EQ(text(map, "EXIF OffsetTimeOriginal"), QStringLiteral("+02:00"));
    EXPECT_EQ(text(map, "EXIF ExposureBiasValue"), QStringLiteral("-1/3"));
    EXPECT_EQ(text(map, "EXIF MeteringMode"), QStringLiteral("Pattern"));
    EXPECT_EQ(text(map, "EXIF Flash"), QStringLiteral("Flash did not fire, compulsory flash mode"));
    EXPECT_EQ(text(map, "EXIF FocalLength"), QStringLiteral("187/10"));
    EXPECT_EQ(text(map, "EXIF LensModel"), QStringLiteral("Lens 18-55mm"));
    EXPECT_EQ(text(map, "GPS GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_EQ(text(map, "GPS GPSLatitude"), QStringLiteral("[33, 51, 2411/100]"));
    EXPECT_EQ(text(map, "GPS GPSLongitude"), QStringLiteral("[151, 12, 3]"));
}

struct Container {
    const char* name;
    QByteArray (*make)(ByteOrder);
};

// The "orf" entry uses its own magic in each order. "orf-IIRS" and "rw2" change the magic only for
// little-endian, and their big-endian files are plain TIFF. The three HEIF entries vary the iloc
// version, whether the item sits in idat, and whether it is split into two extents.
const Container containers[] = {
    {"tiff", [](ByteOrder o) { return sampleTiff(o); }},
    {"jpeg", [](ByteOrder o) { return jpegWithExif(makeJpeg(16, 16), sampleTiff(o)); }},
    {"orf", [](ByteOrder o) { return sampleTiff(o, o == ByteOrder::little ? QByteArray("IIRO") : QByteArray("MMOR")); }},
    {"orf-IIRS", [](ByteOrder o) { return o == ByteOrder::little ? sampleTiff(o, "IIRS") : sampleTiff(o); }},
    {"rw2", [](ByteOrder o) { return o == ByteOrder::little ? sampleTiff(o, QByteArray("IIU\0", 4)) : sampleTiff(o); }},
    {"png", [](ByteOrder o) { return pngWithExif(sampleTiff(o)); }},
    {"png-prefixed", [](ByteOrder o) { return pngWithExif(sampleTiff(o), true); }},
    {"webp", [](ByteOrder o) { return webpWithExif(sampleTiff(o), false); }},
    {"webp-prefixed", [](ByteOrder o) { return webpWithExif(sampleTiff(o), true); }},
    {"heic-iloc0", [](ByteOrder o) { return heifWithExif(sampleTiff(o), {0, false, false, "heic"}); }},
    {"heic-iloc1-idat", [](ByteOrder o) { return heifWithExif(sampleTiff(o), {1, true, false, "heic"}); }},
    {"heic-iloc2-two-extents", [](ByteOrder o) { return heifWithExif(sampleTiff(o), {2, false, true, "heic"}); }},
    {"avif", [](ByteOrder o) { return heifWithExif(sampleTiff(o), {1, false, false, "avif"}); }},
};

} // namespace

TEST(ExifParser, ReadsEveryContainerInBothByteOrders)
{
    for (const Container& c : containers) {
        for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
            SCOPED_TRACE(std::string(c.name) + (o == ByteOrder::little ? " II" : " MM"));
            expectSampleTags(ExifParser::parse(c.make(o)));
        }
    }
}

TEST(ExifParser, KeepsItsOwnOrderWithSubIfdsWhereTheyAreMet)
{
    TiffBuilder b;
    auto interop = b.ifd();
    interop->ascii(0x0001, "R98");
    auto exif = b.ifd();
    exif->rationals(0x829D, {{4, 1}}).child(0xA005, interop).ascii(0x8298, "(c) Exif");
    auto gps = b.ifd();
    gps->ascii(0x0001, "S");
    auto ifd1 = b.ifd();
    ifd1->shorts(0x0103, {6});
    auto ifd0 = b.ifd();
    ifd0->ascii(0x010F, "Maker").child(0x8769, exif).child(0x8825, gps).ascii(0xA434, "Body lens").shorts(0xBEEF, {7}).next(ifd1);
    const ExifTagMap map = ExifParser::parse(b.build(ifd0));

    // The GPS tag sorts before the "Image GPSInfo" pointer that leads to it, and the interop tag
    // sorts before "EXIF InteroperabilityOffset". The EXIF IFD's own tags come only after IFD1's
    // "Thumbnail" tags, even though "Image ExifOffset" is listed second. A tag that is known
    // elsewhere is named under IFD0 as "Image LensModel", and an unknown tag becomes "Image Tag
    // 0xBEEF".
    EXPECT_EQ(keys(map),
              (QStringList{QStringLiteral("Image Make"), QStringLiteral("Image ExifOffset"),
                           QStringLiteral("GPS GPSLatitudeRef"), QStringLiteral("Image GPSInfo"),
                           QStringLiteral("Image LensModel"), QStringLiteral("Image Tag 0xBEEF"),
                           QStringLiteral("Thumbnail Compression"), QStringLiteral("EXIF FNumber"),
                           QStringLiteral("Interoperability InteroperabilityIndex"),
                           QStringLiteral("EXIF InteroperabilityOffset"), QStringLiteral("EXIF Copyright")}));
    EXPECT_EQ(text(map, "Image LensModel"), QStringLiteral("Body lens"));
    EXPECT_EQ(text(map, "EXIF Copyright"), QStringLiteral("(c) Exif"));
    EXPECT_EQ(text(map, "Image Tag 0xBEEF"), QStringLiteral("7"));
    EXPECT_EQ(text(map, "Thumbnail Compression"), QStringLiteral("JPEG (old-style)"));
    EXPECT_EQ(text(map, "EXIF FNumber"), QStringLiteral("4"));
}

TEST(ExifParser, PrintsValuesInTheReferenceForms)
{
    TiffBuilder b;
    auto exif = b.ifd();
    std::vector<std::uint16_t> many(60);
    for (int i = 0; i < 60; ++i)
        many[std::size_t(i)] = std::uint16_t(i);
    exif->srationals(0x9204, {{4, -6}})                      // sign moves to the numerator
        .rationals(0x9206, {{5, 0}})                           // zero denominator kept
        .rationals(0xA432, {{18, 1}, {55, 1}, {35, 10}, {56, 10}})
        .shorts(0x9207, {42})                                  // a code without a name
        .shorts(0x9209, {25})
        .raw(0x9000, tUndefined, 4, "0230")                    // ExifVersion as a string
        .raw(0x9286, tUndefined, 13, QByteArray("ASCII\0\0\0hello", 13))
        .shorts(0x9214, many)                                  // cut after 20 values
        .raw(0x9291, tAscii, 8, QByteArray("12\0garb", 8))     // text ends at the first zero
        .raw(0xA420, tAscii, 4, QByteArray("\xff\xfe" "a\0", 4)) // invalid UTF-8 replaced
        .raw(0xA500, 11, 1, QByteArray("\0\0\xc0\x3f", 4))     // a float: 1.5
        .raw(0x9212, tShort, 1000, QByteArray(2000, '\1'));   // too many values to list
    auto ifd0 = b.ifd();
    ifd0->child(0x8769, exif);
    const ExifTagMap map = ExifParser::parse(b.build(ifd0));

    // The stored 4/-6 is reduced and its sign moved to the numerator, which gives -2/3.
    EXPECT_EQ(text(map, "EXIF ExposureBiasValue"), QStringLiteral("-2/3"));
    EXPECT_EQ(text(map, "EXIF SubjectDistance"), QStringLiteral("5/0"));
    // Each element is reduced on its own: 35/10 becomes 7/2 and 56/10 becomes 28/5, while 18/1 and
    // 55/1 drop their denominators.
    EXPECT_EQ(text(map, "EXIF LensSpecification"), QStringLiteral("[18, 55, 7/2, 28/5]"));
    EXPECT_EQ(text(map, "EXIF MeteringMode"), QStringLiteral("42"));
    EXPECT_EQ(text(map, "EXIF Flash"), QStringLiteral("Flash fired, auto mode"));
    EXPECT_EQ(text(map, "EXIF ExifVersion"), QStringLiteral("0230"));
    EXPECT_EQ(text(map, "EXIF UserComment"), QStringLiteral("hello"));
    EXPECT_EQ(text(map, "EXIF SubjectArea"),
              QStringLiteral("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, ... ]"));
    EXPECT_EQ(text(map, "EXIF SubSecTimeOriginal"), QStringLiteral("12"));
    EXPECT_EQ(text(map, "EXIF ImageUniqueID"), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd" "a"));
    EXPECT_EQ(text(map, "EXIF Gamma"), QStringLiteral("1.5"));
    // A tag with 1000 shorts prints as an empty list "[]", while the 60-value SubjectArea is
    // listed up to 20 values and then "... ".
    EXPECT_EQ(text(map, "EXIF SecurityClassification"), QStringLiteral("[]"));

    const ExifTag* bias = map.find(QStringLiteral("EXIF ExposureBiasValue"));
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(bias->type, tSRational);
    ASSERT_EQ(bias->values.size(), 1u);
    // Only the printed form is reduced; the stored value keeps the raw 4/-6, and number() divides
    // it to -2/3.
    EXPECT_EQ(std::get<ExifRational>(bias->values[0]), (ExifRational{4, -6}));
    EXPECT_NEAR(bias->number().value(), -2.0 / 3, 1e-12);
}

TEST(ExifParser, TextsStopAtTheFirstZeroAndAtOneMiB)
{
    constexpr int MiB = 1 << 20;
    // longText is MiB - 2 'a' bytes plus the two bytes of "é", which end exactly at byte MiB,
    // followed by MiB / 2 more bytes. cutText is MiB + 1 bytes, so a cut at MiB keeps only the
    // lead byte 0xC3 of "é".
    const QByteArray longText = QByteArray(MiB - 2, 'a') + "\xc3\xa9" + QByteArray(MiB / 2, 'b'); // "é" ends at 1 MiB
    const QByteArray cutText = QByteArray(MiB - 1, 'c') + "\xc3\xa9";                             // "é" split by the cut
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->raw(0x010E, tAscii, std::uint32_t(longText.size()), longText)
        .raw(0x010F, tAscii, std::uint32_t(cutText.size()), cutText)
        .raw(0x0110, tAscii, 16, QByteArray("Model\0\0Garbage\0", 16));
    const ExifTagMap map = ExifParser::parse(b.build(ifd0));

    const QString description = text(map, "Image ImageDescription");
    // The MiB - 2 'a' characters plus one "é" make MiB - 1 characters, and the 'b' bytes past the
    // limit are dropped.
    EXPECT_EQ(description.size(), MiB - 1);
    EXPECT_TRUE(description.endsWith(QStringLiteral("a\u00e9")));
    const QString make = text(map, "Image Make");
    // MiB - 1 'c' characters plus one U+FFFD for the lone lead byte make MiB characters.
    EXPECT_EQ(make.size(), MiB);
    EXPECT_EQ(make.back(), QChar(0xFFFD));
    EXPECT_EQ(text(map, "Image Model"), QStringLiteral("Model"));
}

TEST(ExifParser, EndsIfdCyclesAndSkipsValuesOutsideTheData)
{
    for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
        // IFD0 at 8 whose next-IFD offset points at itself, whose EXIF pointer is IFD0 too,
        // and whose GPS pointer is the GPS IFD's own offset; one value lies far outside.
        const std::uint32_t ifd0 = 8;
        const QByteArray header = o == ByteOrder::little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
        std::vector<RawEntry> entries = {
            {0x010F, tAscii, 4, QByteArray("Mk\0\0", 4)},
            {0x8769, tLong, 1, u32(ifd0, o)},
            {0x8825, tLong, 1, u32(ifd0, o)},
            {0x829D, tRational, 1, u32(0xFFFFFFF0u, o)}, // value offset past the end: dropped
        };
        QByteArray ifd = ifdAt(entries, ifd0, o);
        // Offset 2 + 12 * 4 = 50 is the next-IFD field, after the 2-byte entry count and four
        // 12-byte entries. No value here is stored out of line, so nothing follows it.
        ifd.replace(2 + 12 * 4, 4, u32(ifd0, o)); // next IFD = itself
        const QByteArray file = header + u32(ifd0, o) + ifd;

        QElapsedTimer clock;
        clock.start();
        const ExifTagMap map = ExifParser::parse(file);
        // The one-second bound fails the test if the self-pointing IFD is walked over and over.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(text(map, "Image Make"), QStringLiteral("Mk"));
        EXPECT_EQ(text(map, "EXIF Make"), QStringLiteral("Mk")); // the EXIF pointer leads back to IFD0
        // The next-IFD pointer leads back to IFD0, so no IFD1 is read and no "Thumbnail" keys
        // appear.
        EXPECT_FALSE(map.contains(QStringLiteral("Thumbnail Make")));
        // The rational's four inline bytes are read as the offset 0xFFFFFFF0, which lies past the
        // file's end, so that entry is left out.
        EXPECT_FALSE(map.contains(QStringLiteral("Image FNumber")));
    }
}

TEST(ExifParser, EveryCutOffPrefixParsesWithoutFailing)
{
    for (const Container& c : containers) {
        for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
            const QByteArray whole = c.make(o);
            const ExifTagMap full = ExifParser::parse(whole);
            // Cuts are tried every 3 bytes from the empty prefix up to one byte short of the whole
            // file.
            for (qsizetype n = 0; n < whole.size(); n += 3) {
                const ExifTagMap part = ExifParser::parse(whole.left(n));
                // A cut never invents a tag or changes one that it still holds whole.
                for (const ExifTag& t : part) {
                    // ASSERT rather than EXPECT, so the find() on the next line is only reached
                    // when the key is present.
                    ASSERT_TRUE(full.contains(t.key)) << c.name << " cut at " << n << ": " << qPrintable(t.key);
                    // Text values are left out of this comparison, so a text that the cut
                    // shortened may still appear.
                    if (t.type != tAscii) {
                        EXPECT_EQ(t.printable, full.find(t.key)->printable) << c.name << " cut at " << n;
                    }
                }
            }
        }
    }
}

TEST(ExifParser, UnknownFormatsAndDamagedHeadersGiveNoTags)
{
    const QByteArray cases[] = {
        {},
        "hello world, not a photo",
        QByteArray("II*\0\xff\xff\xff\x7f", 8),          // IFD0 far outside
        QByteArray("\xff\xd8\xff\xe1\x00\x01", 6),       // segment length below 2
        QByteArray("\xff\xd8\xff\xda\x00\x08Exif\0\0", 12), // start of scan before any EXIF
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0IEND", 16),
        QByteArray("RIFF\x04\0\0\0WEBP", 12),
        QByteArray("\0\0\0\x10" "ftypcrx \0\0\0\0", 16), // an ISO file of another family
    };
    // Any header that does not fit, or that breaks before the EXIF data, must give an empty map.
    for (const QByteArray& bytes : cases)
        EXPECT_TRUE(ExifParser::parse(bytes).isEmpty()) << bytes.toHex().constData();
}

TEST(ExifParser, ReadsOnlyThePagesItTouchesOfAFile)
{
    // A camera-like JPEG: the EXIF segment first, then 3 MiB of image data.
    QByteArray jpeg = jpegWithExif(makeJpeg(64, 64), sampleTiff(ByteOrder::big));
    // The 3 MiB goes in before the last two bytes, so the file still ends with them and the EXIF
    // segment stays near the start.
    jpeg.insert(jpeg.size() - 2, QByteArray(3 << 20, '\x55'));
    TempDir dir;
    const QString path = dir.write(QStringLiteral("camera.jpg"), jpeg);

    RandomAccessFile file(path, 512 * 1024);
    FileExifSource source(file, file.size());
    expectSampleTags(ExifParser::parse(source));
    // The parse must stay within two pages, however large the image data after the EXIF segment.
    EXPECT_LE(file.bytesRead(), 2 * FileExifSource::pageSize);

    // A larger limit later serves the same pages again without reading them twice.
    const std::int64_t before = file.bytesRead();
    source.setLimit(256 * 1024);
    expectSampleTags(ExifParser::parse(source));
    // The same source serves the second parse from the pages it already holds, so the file's byte
    // count does not grow.
    EXPECT_EQ(file.bytesRead(), before);
}
