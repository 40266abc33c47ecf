/*
 * Tests ShutterCountReader by feeding it real camera fixtures and hand-built TIFF, JPEG and
 * maker-note bytes through readBytes or readPath, then awaiting the result and checking its count,
 * source label, note, camera, preview and path fields. The fixture points the platform raw-decode
 * channel at a local Messenger whose handler records every call and answers with hostAnswer, so a
 * test can see whether and how the host step ran. The small helpers below write IFD entries, IFDs
 * and headers byte by byte, for layouts that TiffBuilder is not asked to make: malformed, cyclic,
 * oversized or oddly placed.
 */
#include "data/shutter_count_reader.h"

#include "data/exif_reader.h"
#include "data/platform_raw_decode.h"
#include "platform/channel/messenger.h"
#include "platform/fs/file_read.h"
#include "support/await.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"
#include "support/override_scope.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quilra;
using namespace quilra::test;

namespace {

// Expected note whenever any count is found, whatever the source.
const QString foundNote = QStringLiteral(
    "Verify-only — not written onto exports. Counts come from the file’s MakerNote/EXIF and can vary by brand.");
// Expected only when the file was larger than maxScanBytes and nothing was found.
const QString truncatedNote = QStringLiteral(
    "File is very large; only the first 24 MB were scanned. Try a camera JPEG for a more reliable read.");
const QString olympusNote = QStringLiteral(
    "No actuation count in this file. Olympus / OM System (including OM-3) generally do not write shutter count "
    "into JPEG/RAW MakerNotes — it lives in the camera’s service menu, not EXIF. Quilra cannot invent a count that "
    "is not in the file.");
// Not-found note for makes without their own text; camera is the model string, or "this camera"
// when the file names no make.
QString genericNote(const QString& camera)
{
    return QStringLiteral("No shutter-count tag found for ") + camera
           + QStringLiteral(". Best results: original JPEG/RAW from the camera (not a phone re-save or social export). "
                            "Nikon (and many Sony/Fuji/Pentax) embed counts in MakerNotes; Olympus/OM System and most "
                            "Canon bodies usually do not.");
}

// Source labels for the Olympus count tag, which differ by where it was found: a JPEG's EXIF
// block, a TIFF IFD walk, or a blind byte scan.
const QString viaExif = QStringLiteral("Olympus TotalShutterReleases (0x0938, EXIF)");
const QString viaTiff = QStringLiteral("Olympus TotalShutterReleases (0x0938, TIFF)");
const QString viaScan = QStringLiteral("Olympus TotalShutterReleases (0x0938, scan)");

constexpr std::uint16_t tagMake = 0x010F;
constexpr std::uint16_t tagModel = 0x0110;
// Standard TIFF pointer from IFD0 to the Exif IFD.
constexpr std::uint16_t tagExifIfd = 0x8769;
constexpr std::uint16_t tagCount = 0x0938;

// One 12-byte IFD entry with its value in the 4-byte field.
QByteArray entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value, ByteOrder o)
{
    // A SHORT fills the first two bytes of the value field and is padded with two zeros; every
    // other type uses all 32 bits. For example, tShort 2468 in little-endian order gives A4 09 00
    // 00.
    const QByteArray field = type == tShort ? u16(std::uint16_t(value), o) + QByteArray(2, '\0') : u32(value, o);
    // 2-byte tag, 2-byte type, 4-byte count and 4-byte field make the 12 bytes.
    return u16(tag, o) + u16(type, o) + u32(count, o) + field;
}

// An IFD of `entries` followed by the next-IFD offset.
QByteArray ifdBytes(const QList<QByteArray>& entries, std::uint32_t next, ByteOrder o)
{
    // Total size is 2 + 12 × entries + 4, so a single entry gives an 18-byte IFD.
    QByteArray b = u16(std::uint16_t(entries.size()), o);
    for (const QByteArray& e : entries)
        b += e;
    return b + u32(next, o);
}

QByteArray tiffHeader(ByteOrder o, std::uint32_t ifd0 = 8)
{
    // The magic is "II*\0" for little-endian or "MM\0*" for big-endian, followed by the IFD0
    // offset. The default of 8 places IFD0 directly after the 8-byte header.
    return (o == ByteOrder::little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4)) + u32(ifd0, o);
}

// An Olympus maker note: "OLYMPUS\0", its own byte order, a version, and at 12 an IFD that
// holds the count tag.
QByteArray olympusMakerNote(ByteOrder o, std::uint32_t count)
{
    // 8 bytes of "OLYMPUS\0", 2 of byte order and 2 of version put the IFD at byte 12. Because the
    // note carries its own order mark, it may differ from the enclosing file.
    return QByteArray("OLYMPUS\0", 8) + (o == ByteOrder::little ? "II" : "MM") + u16(3, o)
           + ifdBytes({entry(tagCount, tLong, 1, count, o)}, 0, o);
}

// A TIFF (or a JPEG's EXIF block) from an Olympus body whose maker note is made by `note`.
QByteArray olympusTiff(ByteOrder order, std::function<QByteArray(std::uint32_t, ByteOrder)> note)
{
    // The Exif IFD is made first so that IFD0 can point at it with child(). The maker-note
    // callback receives an offset, which subIfdNote treats as the note's own position, and the
    // byte order to write in.
    TiffBuilder b(order);
    auto exif = b.ifd();
    exif->makerNote(std::move(note));
    auto ifd0 = b.ifd();
    // Model "E-M1" is what tests expect back as r.camera.
    ifd0->ascii(tagMake, "OLYMPUS CORPORATION").ascii(tagModel, "E-M1").child(tagExifIfd, exif);
    return b.build(ifd0);
}

// A TIFF whose Exif IFD holds a maker note of `make` with the given entries (an IFD of its own).
QByteArray tiffWithMakerIfd(const QByteArray& make, const QByteArray& header, const QList<QByteArray>& entries,
                            std::optional<std::uint32_t> exifImageNumber = std::nullopt)
{
    TiffBuilder b(ByteOrder::little);
    auto exif = b.ifd();
    // The lambda captures by value because it runs later, inside build().
    exif->makerNote([=](std::uint32_t, ByteOrder o) { return header + ifdBytes(entries, 0, o); });
    if (exifImageNumber)
        exif->longs(0x9211, {*exifImageNumber});
    auto ifd0 = b.ifd();
    ifd0->ascii(tagMake, make).ascii(tagModel, make + " Body").child(tagExifIfd, exif);
    return b.build(ifd0);
}

QByteArray nikonNote(const QList<QByteArray>& entries)
{
    // "Nikon\0", version 2, then a TIFF structure of its own.
    const QByteArray inner = tiffHeader(ByteOrder::little) + ifdBytes(entries, 0, ByteOrder::little);
    // A 10-byte prefix, then an embedded little-endian TIFF. Its IFD offset of 8 lands right after
    // that inner 8-byte header.
    return QByteArray("Nikon\0\x02\x10\0\0", 10) + inner;
}

class ShutterCountReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every call on the raw-decode channel is recorded and answered with success and the
        // current hostAnswer, which is an empty map unless a test sets it.
        messenger.setHandler(QString::fromLatin1(PlatformRawDecode::channelName), [this](const MethodCall& call, Reply reply) {
            hostCalls.push_back(call);
            reply.answer(MethodResult::success(hostAnswer));
        });
    }

    // The file name is always "photo". The path and truncated flag pass through unchanged, so an
    // absent path exercises the no-host branch.
    ShutterCountResult read(const QByteArray& bytes, std::optional<QString> path = std::nullopt, bool truncated = false)
    {
        return await(reader.readBytes(bytes, QStringLiteral("photo"), path, truncated));
    }

    const ShutterCountReader reader{};
    Messenger messenger;
    // Declared after messenger, because members initialise in declaration order and the object it
    // installs must already exist.
    test::OverrideScope<Messenger*> installedMessenger{&PlatformRawDecode::setMessenger, &messenger};
    // Each host request in order, used to assert whether the host step ran and with what
    // arguments.
    std::vector<MethodCall> hostCalls;
    ValueMap hostAnswer;
    // Holds files written by the path-based tests.
    TempDir dir;
};

} // namespace

TEST_F(ShutterCountReaderTest, RealCameraFiles)
{
    QUILRA_REQUIRE_FIXTURE(nef, QStringLiteral("metadata-only/Nikon.nef"));
    QUILRA_REQUIRE_FIXTURE(jpeg, QStringLiteral("metadata-only/NikonD70.jpg"));
    const struct {
        QString path;
        std::int64_t count;
        bool preview;
    } cases[] = {{nef, 3619, false}, {jpeg, 526, true}};
    for (const auto& c : cases) {
        const ShutterCountResult r = await(reader.readPath(c.path));
        EXPECT_EQ(r.count, c.count) << qPrintable(c.path);
        EXPECT_EQ(r.source, QStringLiteral("MakerNote TotalShutterReleases"));
        EXPECT_EQ(r.note, foundNote);
        EXPECT_EQ(r.path, c.path);
        EXPECT_TRUE(r.hasFilesystemPath());
        EXPECT_EQ(r.fileName, QFileInfo(c.path).fileName());
        EXPECT_TRUE(r.camera.has_value());
        EXPECT_EQ(r.previewBytes.has_value(), c.preview);
    }
}

// The Nikon tags 0x00A5, 0x00A6 and 0x00A7 map to the source labels ImageCount, DeletedImageCount
// and TotalShutterReleases. 0x00A7 is tried first even when 0x00A5 comes earlier in the file.
// Values of 0 and 5,000,000 are rejected while 4,999,999 is accepted, so a count must lie in
// 1..4,999,999.
TEST_F(ShutterCountReaderTest, TagMapKeysInTheirOrderWithinTheAcceptedRange)
{
    const ByteOrder le = ByteOrder::little;
    // An empty header means the note's bytes start directly with the IFD.
    const QByteArray canonHeader; // Canon's maker note is a bare IFD
    const struct {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> count;
        QString source;
    } cases[] = {
        {"Nikon key order beats file order",
         tiffWithMakerIfd("NIKON CORPORATION", nikonNote({entry(0x00A5, tLong, 1, 50, le), entry(0x00A7, tLong, 1, 12345, le)}), {}),
         12345, QStringLiteral("MakerNote TotalShutterReleases")},
        {"zero is not a count",
         tiffWithMakerIfd("NIKON CORPORATION", nikonNote({entry(0x00A5, tLong, 1, 50, le), entry(0x00A7, tLong, 1, 0, le)}), {}),
         50, QStringLiteral("MakerNote ImageCount")},
        {"5,000,000 is not a count",
         tiffWithMakerIfd("NIKON CORPORATION", nikonNote({entry(0x00A5, tLong, 1, 50, le), entry(0x00A7, tLong, 1, 5000000, le)}), {}),
         50, QStringLiteral("MakerNote ImageCount")},
        {"4,999,999 is a count",
         tiffWithMakerIfd("NIKON CORPORATION", nikonNote({entry(0x00A7, tLong, 1, 4999999, le)}), {}),
         4999999, QStringLiteral("MakerNote TotalShutterReleases")},
        {"a qualifying key in map order",
         tiffWithMakerIfd("NIKON CORPORATION", nikonNote({entry(0x00A6, tLong, 1, 31, le)}), {}),
         31, QStringLiteral("MakerNote DeletedImageCount")},
        {"Canon image number", tiffWithMakerIfd("Canon", canonHeader, {entry(0x0008, tLong, 1, 1181861, le)}),
         1181861, QStringLiteral("MakerNote ImageNumber")},
        {"Canon number out of range falls to the EXIF one",
         tiffWithMakerIfd("Canon", canonHeader, {entry(0x0008, tLong, 1, 5000000, le)}, 77), 77,
         QStringLiteral("EXIF ImageNumber")},
    };
    for (const auto& c : cases) {
        const ShutterCountResult r = read(c.file);
        EXPECT_EQ(r.count, c.count) << c.name;
        // A source label is expected only alongside a count.
        EXPECT_EQ(r.source, c.count ? std::optional<QString>(c.source) : std::nullopt) << c.name;
    }
}

TEST_F(ShutterCountReaderTest, OlympusStructuredWalkInJpegAndTiff)
{
    const ByteOrder le = ByteOrder::little, be = ByteOrder::big;
    // A sub-IFD reached only through a 0x2020 entry inside a maker note that no probe can read.
    auto subIfdNote = [](std::uint32_t noteAt, ByteOrder o) {
        QByteArray note(19, char(0xFF));
        note += u16(0x2020, o) + u16(13, o) + u32(1, o) + u32(noteAt + 40, o);
        note = note.leftJustified(40, '\0');
        return note + ifdBytes({entry(tagCount, tShort, 1, 2468, o)}, 0, o);
    };
    const struct {
        const char* name;
        QByteArray file;
        std::int64_t count;
        QString source;
    } cases[] = {
        {"JPEG, IFD 12 bytes into the note", jpegWithExif(makeJpeg(16, 16), olympusTiff(le, [](std::uint32_t, ByteOrder o) {
             return olympusMakerNote(o, 4321);
         })),
         4321, viaExif},
        {"TIFF, note in the opposite byte order", olympusTiff(be, [](std::uint32_t, ByteOrder) {
             // A big-endian file carrying a little-endian note: the note's own "II" must decide
             // how its IFD is read.
             return olympusMakerNote(ByteOrder::little, 9876);
         }),
         9876, viaTiff},
        {"TIFF, sub-IFD found by scanning the note", olympusTiff(le, subIfdNote), 2468, viaTiff},
        {"JPEG, sub-IFD found by scanning the note", jpegWithExif(makeJpeg(16, 16), olympusTiff(be, subIfdNote)), 2468, viaExif},
    };
    for (const auto& c : cases) {
        const ShutterCountResult r = read(c.file);
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.source, c.source) << c.name;
        EXPECT_EQ(r.camera, QStringLiteral("E-M1")) << c.name;
        EXPECT_EQ(r.note, foundNote) << c.name;
    }
}

// Each case puts the entry under test in IFD0 and a valid 777 in the Exif IFD. A LONG with count
// 2, a RATIONAL, 0 and 5,000,000 are all skipped in favour of 777. 4,999,999 and the SHORT 65535
// win, so IFD0 is consulted before the Exif IFD.
TEST_F(ShutterCountReaderTest, CountEntryMustHoldOneShortOrLongInRange)
{
    const ByteOrder le = ByteOrder::little;
    // IFD0 holds the entry under test; its Exif IFD holds a good count of 777.
    const struct {
        std::uint16_t type;
        std::uint32_t count, value;
        std::int64_t expected;
    } cases[] = {
        {tLong, 2, 1234, 777}, {tRational, 1, 1234, 777}, {tLong, 1, 0, 777},
        {tLong, 1, 5000000, 777}, {tLong, 1, 4999999, 4999999}, {tShort, 1, 65535, 65535},
    };
    for (const auto& c : cases) {
        TiffBuilder b(le);
        auto exif = b.ifd();
        exif->raw(tagCount, tLong, 1, u32(777, le));
        auto ifd0 = b.ifd();
        // raw() writes four value bytes. For a SHORT in little-endian order, u32(65535) leaves FF
        // FF in the first two.
        ifd0->ascii(tagMake, "OLYMPUS IMAGING CORP.").raw(tagCount, c.type, c.count, u32(c.value, le)).child(tagExifIfd, exif);
        const ShutterCountResult r = read(b.build(ifd0));
        EXPECT_EQ(r.count, c.expected) << c.type << " " << c.count << " " << c.value;
        EXPECT_EQ(r.source, viaTiff);
    }
}

TEST_F(ShutterCountReaderTest, MalformedIfdsEndTheWalk)
{
    const ByteOrder le = ByteOrder::little;
    const QByteArray maker("OLYMPUS\0", 8);
    // Every file starts with the header (IFD0 at 16), then "OLYMPUS\0" at 8..15 so that the blind
    // scan qualifies.
    const QByteArray counted = ifdBytes({entry(tagCount, tLong, 1, 555, le)}, 0, le);
    // Each file's count entry is reachable only through an IFD that must be rejected, so
    // only the byte scan finds it.
    QByteArray zero = tiffHeader(le, 16) + maker + u16(0, le) + u32(22, le) + counted;
    // 513 entries take 2 + 6156 bytes, reaching 6174. The next offset, size + 4 = 6178, points
    // just past itself at counted, so a limit below 513 entries must reject this IFD.
    QByteArray tooMany = tiffHeader(le, 16) + maker + u16(513, le) + QByteArray(12 * 513, '\0');
    tooMany += u32(std::uint32_t(tooMany.size() + 4), le) + counted;
    // The IFD claims 3 entries (needing 16 + 2 + 36 + 4 = 58 bytes) but the file is only 38 bytes
    // long.
    QByteArray pastEnd = tiffHeader(le, 16) + maker + u16(3, le) + entry(tagCount, tLong, 1, 555, le) + QByteArray(8, '\0');
    // IFD0 → IFD1 → IFD0 …, no count anywhere.
    QByteArray cycle = tiffHeader(le, 16) + maker + ifdBytes({entry(0x0100, tShort, 1, 1, le)}, 34, le)
                       + ifdBytes({entry(0x0101, tShort, 1, 1, le)}, 16, le);
    const struct {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> count;
    } cases[] = {{"0 entries", zero, 555}, {"513 entries", tooMany, 555}, {"entries past the end", pastEnd, 555},
                 {"cycle", cycle, std::nullopt}};
    for (const auto& c : cases) {
        const ShutterCountResult r = read(c.file);
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.source, c.count ? std::optional<QString>(viaScan) : std::nullopt) << c.name;
    }
}

TEST_F(ShutterCountReaderTest, ExifSegmentAfterStartOfScanIsNoPayload)
{
    const QByteArray tiff = olympusTiff(ByteOrder::little, [](std::uint32_t, ByteOrder o) { return olympusMakerNote(o, 4321); });
    // APP1 length counts its own 2 bytes plus the 6-byte "Exif\0\0" plus the TIFF, hence
    // tiff.size() + 8.
    const QByteArray app1 = QByteArray("\xFF\xE1", 2) + u16(std::uint16_t(tiff.size() + 8), ByteOrder::big) + QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray jpeg = makeJpeg(16, 16);
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    // Right after the start-of-scan header, where a walk that went past that marker would land.
    const int header = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    QByteArray late = jpeg;
    late.insert(sos + 2 + header, app1);
    const ShutterCountResult r = read(late);
    EXPECT_EQ(r.count, 4321);
    // The marker walk stops at start-of-scan, so only the byte scan finds the count.
    EXPECT_EQ(r.source, viaScan);
}

// The scan triggers on "OLYMPUS", "OM SYSTEM" or "OM Digital" and reads entries in either byte
// order. The first entry whose value is in range wins, so 0 is skipped and 4444 beats a later 1.
// The maker text starting at byte 1024 is not seen, and lower-case text is not matched.
TEST_F(ShutterCountReaderTest, BlindScanOnlyForOlympusFamily)
{
    const struct {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> count;
    } cases[] = {
        {"little-endian entry", QByteArray("RIFF OLYMPUS ") + entry(tagCount, tLong, 1, 4242, ByteOrder::little), 4242},
        {"big-endian short", QByteArray("x OM SYSTEM y") + entry(tagCount, tShort, 1, 4343, ByteOrder::big), 4343},
        {"first valid entry wins",
         QByteArray("OM Digital ") + entry(tagCount, tLong, 1, 0, ByteOrder::little)
             + entry(tagCount, tLong, 1, 4444, ByteOrder::little) + entry(tagCount, tLong, 1, 1, ByteOrder::little),
         4444},
        {"maker text past the first 1024 bytes", QByteArray(1024, ' ') + "OLYMPUS" + entry(tagCount, tLong, 1, 4545, ByteOrder::little),
         std::nullopt},
        {"case matters", QByteArray("olympus ") + entry(tagCount, tLong, 1, 4646, ByteOrder::little), std::nullopt},
    };
    for (const auto& c : cases) {
        const ShutterCountResult r = read(c.file);
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.source, c.count ? std::optional<QString>(viaScan) : std::nullopt) << c.name;
        // None of these arbitrary byte strings gives a preview.
        EXPECT_FALSE(r.previewBytes) << c.name;
    }
}

TEST_F(ShutterCountReaderTest, HostStepAsksOnlyForFilesWithAPath)
{
    // "0" and "5000000" fail the range check, so only the third key counts. Its source is "ImageIO
    // " followed by the key.
    hostAnswer = ValueMap{{"MakerNote ShutterCount", "0"},
                          {"ShutterCount", "5000000"},
                          {"Custom TotalShutterCount", "about 12345 shots"}};
    const QByteArray plain = makeJpeg(8, 8);
    EXPECT_FALSE(read(plain).count);
    // An empty path string is treated like no path: no host request is sent.
    EXPECT_FALSE(read(plain, QString()).count);
    EXPECT_TRUE(hostCalls.empty());

    const ShutterCountResult r = read(plain, QStringLiteral("/photos/a.jpg"));
    ASSERT_EQ(hostCalls.size(), 1u);
    // The request carries only the path.
    EXPECT_TRUE(hostCalls[0].arguments.toMap() == (ValueMap{{"path", "/photos/a.jpg"}}));
    EXPECT_EQ(r.count, 12345);
    EXPECT_EQ(r.source, QStringLiteral("ImageIO Custom TotalShutterCount"));
    // The plain JPEG itself is returned as the preview.
    EXPECT_EQ(r.previewBytes, plain);
}

// Leading text and a minus sign are skipped, and 77 is taken before 9. Zero, empty text and a
// digit run too large for a count give nothing.
TEST_F(ShutterCountReaderTest, HostTextsGiveTheirFirstRunOfDigits)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> count;
    } cases[] = {
        {"12345 frames", 12345}, {"  n=77, x=9", 77}, {"no digits", std::nullopt}, {"0", std::nullopt},
        {"-3", 3}, {"99999999999999999999", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        hostAnswer = ValueMap{{"ShutterCount", c.text}};
        EXPECT_EQ(read(QByteArray("plain bytes"), QStringLiteral("/p/a.raw")).count, c.count) << c.text;
    }
}

// The not-found note depends on make and model. The two Sony cases show that the model matters as
// well: "SONY DSC-RX100" gets the Sony text, while "ILCE-7M3" gets the generic note naming that
// model.
TEST_F(ShutterCountReaderTest, NotFoundNoteFollowsTheCamera)
{
    const struct {
        QByteArray make, model;
        QString note;
    } cases[] = {
        {"OM Digital Solutions", "OM-1", olympusNote},
        {"Canon", "Canon EOS 5D",
         QStringLiteral("No actuation count in this file. Most Canon bodies do not embed shutter count in EXIF; Canon "
                        "ImageNumber is a file sequence, not body actuations.")},
        {"SONY", "SONY DSC-RX100",
         QStringLiteral("No actuation count decoded from this file. Many Sony bodies store ShutterCount in proprietary "
                        "MakerNote blocks that need a Sony-specific parser (not all models / exports include it).")},
        {"NIKON", "NIKON D850",
         QStringLiteral("No actuation count found. Nikon normally stores ShutterCount (MakerNote 0x00A7) in original "
                        "NEF/JPEG — try an unedited file straight from the camera.")},
        {"FUJIFILM", "FUJIFILM X-T3",
         QStringLiteral("No actuation count found. Many Fujifilm bodies embed ImageCount / related MakerNote fields in "
                        "original RAF/JPEG — try an unedited camera file.")},
        {"SONY", "ILCE-7M3", genericNote(QStringLiteral("ILCE-7M3"))},
        {{}, {}, genericNote(QStringLiteral("this camera"))},
    };
    for (const auto& c : cases) {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        if (!c.make.isEmpty())
            ifd0->ascii(tagMake, c.make).ascii(tagModel, c.model);
        else
            ifd0->shorts(0x0100, {1});
        const ShutterCountResult r = read(b.build(ifd0));
        EXPECT_FALSE(r.count) << c.model.constData();
        EXPECT_EQ(r.note, c.note) << c.model.constData();
        EXPECT_EQ(r.camera, c.make.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(c.model)));
    }
}

TEST_F(ShutterCountReaderTest, TruncationNoteOnlyWithoutACount)
{
    const QByteArray counted = olympusTiff(ByteOrder::little, [](std::uint32_t, ByteOrder o) { return olympusMakerNote(o, 321); });
    const struct {
        const char* name;
        QByteArray head;
        qint64 size;
        bool truncated;
        std::optional<std::int64_t> count;
    } cases[] = {
        {"exactly 24 MiB", QByteArray("plain"), ShutterCountReader::maxScanBytes, false, std::nullopt},
        {"one byte more", QByteArray("plain"), ShutterCountReader::maxScanBytes + 1, true, std::nullopt},
        {"count found in a large file", counted, ShutterCountReader::maxScanBytes + 1, true, 321},
    };
    for (const auto& c : cases) {
        const QString path = dir.write(QStringLiteral("big.bin"), c.head);
        {
            QFile f(path);
            // Growing the file by resize avoids writing 24 MiB of data.
            ASSERT_TRUE(f.resize(c.size)); // sparse
        }
        // The fixture is shared across iterations, so calls from an earlier case must not count.
        hostCalls.clear();
        const ShutterCountResult r = await(reader.readPath(path));
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.note, c.count ? foundNote : c.truncated ? truncatedNote : genericNote(QStringLiteral("this camera")))
            << c.name;
        EXPECT_EQ(r.fileName, QStringLiteral("big.bin"));
        // The host is asked only when the file's own bytes gave no count.
        EXPECT_EQ(hostCalls.size(), c.count ? 0u : 1u) << c.name;
    }
}

TEST_F(ShutterCountReaderTest, MissingAndEmptyFiles)
{
    // Whatever is not a regular file at the path is not found, like a missing one.
    const QString fifo = dir.file(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dangling = dir.file(QStringLiteral("link.ORF"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("removed.ORF")), dangling));
    // Apart from path, fileName and note, a not-found result equals a default-constructed one.
    ShutterCountResult expected;
    // A missing file, a directory, a FIFO and a dangling symlink, each with an image-like name.
    for (const QString& path : {dir.file(QStringLiteral("gone.NEF")), dir.mkdir(QStringLiteral("DCIM.jpg")), fifo, dangling}) {
        expected.path = path;
        expected.fileName = QFileInfo(path).fileName();
        expected.note = QStringLiteral("File not found.");
        EXPECT_EQ(await(reader.readPath(path)), expected) << path.toStdString();
    }

    const QString empty = dir.write(QStringLiteral("empty.jpg"), {});
    expected.path = empty;
    expected.fileName = QStringLiteral("empty.jpg");
    expected.note = QStringLiteral("File was empty.");
    EXPECT_EQ(await(reader.readPath(empty)), expected);

    // A picked file without a path still gets the empty-file note.
    ShutterCountResult picked = await(reader.readBytes(QByteArray(), QStringLiteral("picked.jpg")));
    EXPECT_FALSE(picked.hasFilesystemPath());
    EXPECT_EQ(picked.note, QStringLiteral("File was empty."));
}

TEST_F(ShutterCountReaderTest, ManySelfLinkedIfdsFinishQuickly)
{
    // A tree of IFDs, each pointing at three others (Exif IFD, maker note, next IFD) down to
    // the depth limit, and each maker note spanning the rest of a 4 MiB file.
    const ByteOrder le = ByteOrder::little;
    constexpr int branching = 3, levels = 7;
    int total = 0;
    // 1 + 3 + 9 + 27 + 81 + 243 + 729 = 1093 IFDs.
    for (int l = 0, width = 1; l < levels; ++l, width *= branching)
        total += width;
    // Each IFD is 2 + 24 + 4 = 30 bytes, padded to 48. IFD i sits at 16 + 48i.
    constexpr std::uint32_t first = 16, stride = 48;
    const std::uint32_t length = 4 * 1024 * 1024;
    QByteArray file = tiffHeader(le, first) + QByteArray("OLYMPUS\0", 8);
    for (int i = 0; i < total; ++i) {
        // Children of i are 3i+1, 3i+2 and 3i+3, as in an array heap. An index past the tree maps
        // to offset 0. For i = 0 this gives the Exif IFD at 64, the maker note at 112 and the next
        // IFD at 160.
        auto at = [&](int child) { return child < total ? first + stride * std::uint32_t(child) : 0u; };
        const std::uint32_t makerAt = at(branching * i + 2);
        // The maker note's byte count is length − makerAt, so each note runs to the end of the
        // file. For i = 0 that is 4194304 − 112 = 4194192 bytes.
        file += ifdBytes({entry(tagExifIfd, tLong, 1, at(branching * i + 1), le),
                          entry(0x927C, tUndefined, length - makerAt, makerAt, le)},
                         at(branching * i + 3), le)
                    .leftJustified(stride, '\0');
    }
    file = file.leftJustified(length, '\0');

    QElapsedTimer timer;
    timer.start();
    const ShutterCountResult r = read(file);
    // Finishing in under a second means no IFD reached through several paths may be re-read at
    // full cost.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(r.count);
    // "OLYMPUS\0" is present but there is no Make tag, so the generic note names "this camera".
    EXPECT_EQ(r.note, genericNote(QStringLiteral("this camera")));
}
