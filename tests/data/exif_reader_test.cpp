/*
 * Tests ExifReader on files and byte arrays built on the spot, with the host's EXIF decoding
 * replaced by a fake. The fixture installs a Messenger on the platform raw-decode channel whose
 * handler records each method asked for and answers with hostMap. A test therefore sets hostMap,
 * reads, and checks both the record and hostCalls to see whether the reader fell back to the host.
 * Helpers write sparse files with TIFF or JPEG data at chosen offsets, so the reader's size and
 * offset limits can be tested without writing tens of megabytes.
 */
#include "data/exif_reader.h"

#include "data/platform_raw_decode.h"
#include "platform/channel/messenger.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"
#include "support/override_scope.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

class ExifReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler answers each call with hostMap as it is at the time of the call, so a test
        // must fill hostMap before reading.
        messenger.setHandler(QString::fromLatin1(PlatformRawDecode::channelName), [this](const MethodCall& call, Reply reply) {
            hostCalls.push_back(call.method);
            ValueMap map;
            for (auto it = hostMap.cbegin(); it != hostMap.cend(); ++it)
                map.insert(it.key(), it.value());
            reply.success(map);
        });
    }

    // Both helpers block on the reader's asynchronous result through await.
    ExifData readFile(const QString& path) { return await(reader.readFile(path)); }
    ExifData read(const QByteArray& bytes) { return await(reader.read(bytes)); }

    // A sparse file of `size` bytes holding `pieces` at their offsets.
    QString sparseFile(const QString& name, qint64 size, const std::vector<std::pair<qint64, QByteArray>>& pieces)
    {
        const QString path = dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // resize extends the file without writing data, so the gaps between the pieces read back
        // as zero bytes.
        EXPECT_TRUE(f.resize(size));
        for (const auto& [at, bytes] : pieces) {
            f.seek(at);
            f.write(bytes);
        }
        return path;
    }

    const ExifReader reader{};
    Messenger messenger;
    // Declared after messenger, so it is constructed after it and destroyed before it: the
    // override is undone while the messenger still exists.
    test::OverrideScope<Messenger*> installedMessenger{&PlatformRawDecode::setMessenger, &messenger};
    TempDir dir;
    std::vector<QString> hostCalls;
    QMap<QString, QString> hostMap;
};

// A TIFF whose IFD0 lies at `at` and holds only a model name of up to three letters.
std::vector<std::pair<qint64, QByteArray>> tiffWithIfdAt(qint64 at, const QByteArray& model)
{
    const ByteOrder le = ByteOrder::little;
    // One IFD entry: count 1, tag 0x0110 of ASCII type with count 4, the value padded or cut to
    // exactly four bytes so it sits inline in the entry, then a zero next-IFD offset. Three
    // letters plus their terminating zero fill those four bytes.
    QByteArray ifd = u16(1, le) + u16(0x0110, le) + u16(tAscii, le) + u32(4, le) + model.leftJustified(4, '\0', true) + u32(0, le);
    // The little-endian header ends with the IFD's offset, which is what sends the reader to `at`.
    return {{0, QByteArray("II*\0", 4) + u32(std::uint32_t(at), le)}, {at, ifd}};
}

// A JPEG whose APP1 EXIF segment follows ten large APP2 segments (past the first 512 KiB).
std::vector<std::pair<qint64, QByteArray>> jpegWithLateExif(const QByteArray& tiff)
{
    std::vector<std::pair<qint64, QByteArray>> pieces{{0, QByteArray("\xff\xd8", 2)}};
    qint64 at = 2;
    for (int i = 0; i < 10; ++i) {
        // Each APP2 marker declares the largest length, 0xFFFF, and its body is left as the file's
        // zero bytes.
        pieces.push_back({at, QByteArray("\xff\xe2\xff\xff", 4)});
        // A segment spans its 2 marker bytes plus 0xFFFF bytes that include the length field, so
        // after ten of them the EXIF starts at 2 + 10 × 65537 = 655372, past 512 KiB (524288).
        at += 2 + 0xFFFF;
    }
    // The APP1 length counts its own 2 bytes, the 6-byte Exif header and the TIFF, hence 8 plus
    // the TIFF's size.
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + u16(std::uint16_t(8 + tiff.size()), ByteOrder::big) + QByteArray("Exif\0\0", 6) + tiff;
    pieces.push_back({at, app1 + QByteArray("\xff\xd9", 2)});
    return pieces;
}

QByteArray tiffOf(const std::function<void(TiffIfd& ifd0, TiffIfd& exif)>& fill)
{
    TiffBuilder b;
    auto exif = b.ifd();
    auto ifd0 = b.ifd();
    fill(*ifd0, *exif);
    // The Exif IFD is linked from IFD0 under 0x8769 only when the test put entries in it, so an
    // IFD0-only TIFF has no empty child.
    if (!exif->entries.empty())
        ifd0->child(0x8769, exif);
    return b.build(ifd0);
}

} // namespace

TEST_F(ExifReaderTest, AnEmptyOrMissingFileGivesTheEmptyRecordWithoutAskingTheHost)
{
    // hostMap is filled so that any host call would show up in the record; none is expected.
    hostMap = {{QStringLiteral("Image Model"), QStringLiteral("Host Camera")}};
    EXPECT_TRUE(readFile(dir.write(QStringLiteral("empty.jpg"), {})).isEmpty());
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("missing.jpg"))).isEmpty());
    EXPECT_TRUE(hostCalls.empty());
}

TEST_F(ExifReaderTest, LargeRawFilesAreRetriedUpTo24MiBOnly)
{
    hostMap = {{QStringLiteral("Image Model"), QStringLiteral("From Host")}};
    // A 20 MiB raw file with its IFD at 9 MiB is read from the file itself, without the host.
    const QString found = sparseFile(QStringLiteral("late.nef"), 20 * MiB, tiffWithIfdAt(9 * MiB, "D70"));
    EXPECT_EQ(readFile(found).camera, std::optional<QString>(QStringLiteral("D70")));
    EXPECT_TRUE(hostCalls.empty());

    const QString tooFar = sparseFile(QStringLiteral("far.nef"), 40 * MiB, tiffWithIfdAt(30 * MiB, "D70"));
    // At 30 MiB the IFD lies past the 24 MiB the reader goes to for raw files, so the record comes
    // from the host, asked exactly once.
    EXPECT_EQ(readFile(tooFar).camera, std::optional<QString>(QStringLiteral("From Host")));
    EXPECT_EQ(hostCalls.size(), 1u);

    // TIFF files take the larger bounds too: an ordinary 40 MiB file would not be read this far.
    const QString tiff = sparseFile(QStringLiteral("late.TIF"), 40 * MiB, tiffWithIfdAt(20 * MiB, "Z7"));
    EXPECT_EQ(readFile(tiff).camera, std::optional<QString>(QStringLiteral("Z7")));
    // The count stays at one: the TIF was read from the file.
    EXPECT_EQ(hostCalls.size(), 1u);
}

TEST_F(ExifReaderTest, OtherFilesAreReadWholeUpTo32MiB)
{
    hostMap = {{QStringLiteral("Image Model"), QStringLiteral("From Host")}};
    const QByteArray tiff = tiffOf([](TiffIfd& ifd0, TiffIfd&) { ifd0.ascii(0x0110, "Late Model"); });
    // 1 MiB is under the 32 MiB limit, so the JPEG is read whole and its late EXIF is found.
    const QString small = sparseFile(QStringLiteral("late.jpg"), 1 * MiB, jpegWithLateExif(tiff));
    EXPECT_EQ(readFile(small).camera, std::optional<QString>(QStringLiteral("Late Model")));
    EXPECT_TRUE(hostCalls.empty());

    const QString huge = sparseFile(QStringLiteral("huge.jpg"), 40 * MiB, jpegWithLateExif(tiff));
    // At 40 MiB the file is over the limit for reading whole, the EXIF starting at 655372 is
    // missed, and the host's readExif answer fills the camera.
    EXPECT_EQ(readFile(huge).camera, std::optional<QString>(QStringLiteral("From Host")));
    EXPECT_EQ(hostCalls, std::vector<QString>{QStringLiteral("readExif")});
}

TEST_F(ExifReaderTest, APngWithoutExifTakesTheHostsPropertiesWhenThereAreAny)
{
    // A minimal PNG, its signature and a zero-length IEND chunk; it carries no EXIF, so only the
    // host can supply fields.
    const QString png = dir.write(QStringLiteral("plain.png"),
                                  QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae\x42\x60\x82", 20));
    hostMap = {{QStringLiteral("Image Model"), QStringLiteral("ILCE-7M3")},
               {QStringLiteral("EXIF ExposureTime"), QStringLiteral("0.004")},
               {QStringLiteral("EXIF FNumber"), QStringLiteral("2.8")},
               {QStringLiteral("EXIF Flash"), QStringLiteral("16")},
               {QStringLiteral("EXIF MeteringMode"), QStringLiteral("5")},
               {QStringLiteral("EXIF ExposureProgram"), QStringLiteral("3")},
               {QStringLiteral("GPS GPSLatitude"), QStringLiteral("33.8567")},
               {QStringLiteral("GPS GPSLatitudeRef"), QStringLiteral("S")},
               {QStringLiteral("GPS GPSLongitude"), QStringLiteral("151.2")}};
    // The host's raw texts go through the same formatters as parsed ones: 0.004 becomes 1/250s and
    // flash 16 becomes No Flash.
    const ExifData d = readFile(png);
    EXPECT_EQ(d.camera, std::optional<QString>(QStringLiteral("ILCE-7M3")));
    EXPECT_EQ(d.shutter, std::optional<QString>(QStringLiteral("1/250s")));
    EXPECT_EQ(d.aperture, std::optional<QString>(QStringLiteral("f/2.8")));
    EXPECT_EQ(d.flash, std::optional<QString>(QStringLiteral("No Flash")));
    EXPECT_EQ(d.metering, std::optional<QString>(QStringLiteral("Pattern")));
    EXPECT_EQ(d.exposureProgram, std::optional<QString>(QStringLiteral("Aperture Priority")));
    // There is no longitude reference, so E is used, while the S reference makes the latitude
    // southern.
    EXPECT_EQ(d.gps, std::optional<QString>(QStringLiteral("33.85670°S, 151.20000°E")));

    hostMap.clear();
    // With an empty host answer the record stays empty, yet the host was still asked, making two
    // calls in all.
    EXPECT_TRUE(readFile(png).isEmpty());
    EXPECT_EQ(hostCalls.size(), 2u);
}

TEST_F(ExifReaderTest, CameraIsTheModelElseTheMake)
{
    const ExifData makeOnly = read(tiffOf([](TiffIfd& ifd0, TiffIfd&) { ifd0.ascii(0x010F, "Canon"); }));
    EXPECT_EQ(makeOnly.camera, std::optional<QString>(QStringLiteral("Canon")));
    // ascii returns the IFD, so entries chain.
    const ExifData both = read(tiffOf([](TiffIfd& ifd0, TiffIfd&) { ifd0.ascii(0x010F, "Canon").ascii(0x0110, "Canon EOS 40D"); }));
    EXPECT_EQ(both.camera, std::optional<QString>(QStringLiteral("Canon EOS 40D")));
}

TEST_F(ExifReaderTest, BlankValuesAreSkipped)
{
    // The first tag's value is blank and skipped, so the second tag's value, trimmed, becomes the
    // lens.
    const ExifData d = read(tiffOf([](TiffIfd&, TiffIfd& exif) { exif.ascii(0xA434, "   ").ascii(0xA433, " Sigma "); }));
    EXPECT_EQ(d.lens, std::optional<QString>(QStringLiteral("Sigma")));

    hostMap = {{QStringLiteral("Image Make"), QStringLiteral("Host Make")}};
    const QString blankOnly = dir.write(
        QStringLiteral("blank.jpg"),
        jpegWithExif(makeJpeg(8, 8), tiffOf([](TiffIfd& ifd0, TiffIfd&) { ifd0.ascii(0x0110, "  "); })));
    EXPECT_EQ(readFile(blankOnly).camera, std::optional<QString>(QStringLiteral("Host Make")));
    EXPECT_EQ(hostCalls.size(), 1u);
}

TEST_F(ExifReaderTest, FillsEveryFieldFromParserTexts)
{
    const QByteArray tiff = tiffOf([](TiffIfd& ifd0, TiffIfd& exif) {
        ifd0.ascii(0x010F, "NIKON").ascii(0x0110, "D850").ascii(0x0131, "Ver.1.10").ascii(0x0132, "2024:05:02 10:00:00")
            .ascii(0x013B, "A. Photographer").ascii(0x8298, "CC BY");
        exif.rationals(0x829A, {{1, 250}}).rationals(0x829D, {{28, 10}}).shorts(0x8822, {1}).shorts(0x8827, {64})
            .ascii(0x9003, "2024:05:01 14:22:10").ascii(0x9010, "+01:00").ascii(0x9011, "+02:00")
            .srationals(0x9204, {{-2, 3}}).rationals(0x9205, {{297, 100}}).rationals(0x9206, {{7, 2}})
            .shorts(0x9207, {2}).shorts(0x9209, {25}).rationals(0x920A, {{50, 1}}).shorts(0xA001, {1})
            .shorts(0xA402, {2}).shorts(0xA403, {0}).shorts(0xA405, {75}).ascii(0xA434, "AF-S 50mm");
    });
    const ExifData d = read(tiff);
    // Brace initialisation fills ExifData's members in declaration order, so this list must follow
    // that order; the last member has no tag here and stays empty. Of the two offsets given,
    // +01:00 and +02:00, the expected record uses +02:00, both within the date and on its own.
    const ExifData expected{
        QStringLiteral("D850"),
        QStringLiteral("AF-S 50mm"),
        QStringLiteral("1/250s"),
        QStringLiteral("f/2.8"),
        QStringLiteral("64"),
        QStringLiteral("Auto"),
        QStringLiteral("50mm"),
        QStringLiteral("75mm"),
        QStringLiteral("f/2.8"),
        QStringLiteral("3.5m"),
        QStringLiteral("Flash fired, auto mode"),
        QStringLiteral("-0.67 EV"),
        QStringLiteral("CenterWeightedAverage"),
        QStringLiteral("Manual"),
        QStringLiteral("Auto bracket"),
        QStringLiteral("2024:05:01 14:22:10 +02:00"),
        QStringLiteral("+02:00"),
        QStringLiteral("A. Photographer"),
        QStringLiteral("CC BY"),
        QStringLiteral("sRGB"),
        QStringLiteral("Ver.1.10"),
        std::nullopt,
    };
    // Comparing field by field over allExifFields names the field in each failure message.
    for (ExifField f : allExifFields())
        EXPECT_EQ(d.field(f), expected.field(f)) << qPrintable(exifFieldName(f));
}

TEST_F(ExifReaderTest, ApexFallbacksAreConvertedAndTheDistanceRangeIsNoDistance)
{
    const ExifData parsed = read(tiffOf([](TiffIfd&, TiffIfd& exif) {
        // Only fallback tags are set: an APEX shutter of 995723/125000 = 7.965784, an aperture of
        // 297/100 = 2.97, and a distance range.
        exif.srationals(0x9201, {{995723, 125000}}).rationals(0x9202, {{297, 100}}).shorts(0xA40C, {2});
    }));
    EXPECT_EQ(parsed.shutter, std::optional<QString>(QStringLiteral("1/250s")));
    EXPECT_EQ(parsed.aperture, std::optional<QString>(QStringLiteral("f/2.8")));
    // A distance range alone never gives a subject distance.
    EXPECT_EQ(parsed.subjectDistance, std::nullopt);

    hostMap = {{QStringLiteral("EXIF ShutterSpeedValue"), QStringLiteral("7.965784")},
               {QStringLiteral("EXIF ApertureValue"), QStringLiteral("2.97")},
               {QStringLiteral("EXIF SubjectDistanceRange"), QStringLiteral("2")}};
    // The bytes are not an image, so every field comes from the host, whose APEX texts are
    // converted the same way.
    const ExifData host = readFile(dir.write(QStringLiteral("x.heic"), "not a photo"));
    EXPECT_EQ(host.shutter, std::optional<QString>(QStringLiteral("1/250s")));
    EXPECT_EQ(host.aperture, std::optional<QString>(QStringLiteral("f/2.8")));
    EXPECT_EQ(host.subjectDistance, std::nullopt);

    // The primary keys win over the fallbacks.
    const ExifData both = read(tiffOf([](TiffIfd&, TiffIfd& exif) {
        exif.rationals(0x829A, {{1, 60}}).srationals(0x9201, {{995723, 125000}}).rationals(0x829D, {{4, 1}}).rationals(0x9202, {{297, 100}});
    }));
    EXPECT_EQ(both.shutter, std::optional<QString>(QStringLiteral("1/60s")));
    EXPECT_EQ(both.aperture, std::optional<QString>(QStringLiteral("f/4")));
}

TEST_F(ExifReaderTest, UnreadableBytesGiveTheEmptyRecordWithoutAskingTheHost)
{
    hostMap = {{QStringLiteral("Image Model"), QStringLiteral("From Host")}};
    EXPECT_TRUE(read({}).isEmpty());
    EXPECT_TRUE(read("garbage").isEmpty());
    // A little-endian header pointing at offset 8, where the IFD claims 0xFFFF entries but the
    // data ends: a broken TIFF gives the empty record.
    EXPECT_TRUE(read(QByteArray("II*\0\x08\0\0\0\xff\xff", 10)).isEmpty());
    // Reading from bytes did not ask the host in any of these cases.
    EXPECT_TRUE(hostCalls.empty());
}
