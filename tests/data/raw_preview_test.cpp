#include "data/raw_preview.h"

#include "platform/codec/colour_profile.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/fs/file_read.h"

#include "support/colour_fixtures.h"
#include "support/fixtures.h"
#include "support/tiff_builder.h"

#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

namespace {

// A decodable JPEG of exactly `total` bytes: comment segments after the start marker pad it.
QByteArray jpegOfSize(qsizetype total)
{
    const QByteArray base = makeJpeg(16, 16);
    QByteArray padding;
    qsizetype remaining = total - base.size();
    EXPECT_GE(remaining, 0);
    while (remaining > 0) {
        qsizetype chunk = std::min<qsizetype>(remaining, 60000);
        if (remaining - chunk > 0 && remaining - chunk < 4)
            chunk -= 4;
        const qsizetype length = chunk - 2; // the length field counts itself, not the marker
        padding += QByteArray("\xFF\xFE", 2);
        padding += char(length >> 8);
        padding += char(length & 0xFF);
        padding += QByteArray(length - 2, 'A');
        remaining -= chunk;
    }
    return base.left(2) + padding + base.mid(2);
}

// FF D8, filler without markers, FF D9: only the walk's checks apply to it.
QByteArray markerBlob(qsizetype total)
{
    QByteArray b(total, 'x');
    b[0] = char(0xFF);
    b[1] = char(0xD8);
    b[total - 2] = char(0xFF);
    b[total - 1] = char(0xD9);
    return b;
}

std::uint16_t littleEndianU16(const QByteArray& bytes, int at)
{
    return std::uint16_t(uchar(bytes[at]) | (uchar(bytes[at + 1]) << 8));
}

QByteArray header(const char* magic)
{
    return QByteArray(magic, 4) + u32(8, ByteOrder::little);
}

struct PreviewCase {
    const char* name;
    QByteArray bytes;
    std::optional<QByteArray> expected;
};

} // namespace

TEST(RawPreview, RecognisesRawAndTiffPaths)
{
    struct Case {
        const char* path;
        bool raw;
        bool tiff;
    };
    const Case cases[] = {
        {"/photos/DSC_0001.NEF", true, false},
        {"/photos/a.cr3", true, false},
        {"/photos/a.iiq", true, false},
        {"/photos/a.3fr", true, false},
        {"/photos/a.jpg", false, false},
        {"/photos/shots.raw/IMG_0001", false, false},
        {"/photos/noextension", false, false},
        {"/photos/scan.TIFF", false, true},
        {"/photos/scan.tif", false, true},
        {"/photos/scan.tiff.jpg", false, false},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(RawPreview::isRawPath(path), c.raw) << c.path;
        EXPECT_EQ(HostDecodableImage::isTiffPath(path), c.tiff) << c.path;
        EXPECT_EQ(HostDecodableImage::needsHostDecode(path), c.raw || c.tiff) << c.path;
    }
}

TEST(RawPreview, FindsTheLargestEmbeddedJpeg)
{
    const QByteArray smallJpeg = makeJpeg(32, 24);
    const QByteArray largeJpeg = makeJpeg(160, 120);
    ASSERT_GT(largeJpeg.size(), smallJpeg.size());
    const QByteArray scanned = jpegOfSize(70000);

    std::vector<PreviewCase> cases;
    cases.push_back({"a JPEG is returned whole", smallJpeg, smallJpeg});
    cases.push_back({"one byte", QByteArray(1, char(0xFF)), std::nullopt});
    cases.push_back({"15 bytes", header("II*\0") + QByteArray(7, 0), std::nullopt});

    {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        auto sub = b.ifd();
        sub->blob(513, 514, smallJpeg);
        ifd0->ascii(271, "Maker").child(330, sub);
        cases.push_back({"513/514 preview in a sub-IFD", b.build(ifd0), smallJpeg});
    }
    {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        auto sub = b.ifd();
        auto strips = b.ifd();
        sub->blob(513, 514, smallJpeg);
        strips->blob(273, 279, largeJpeg);
        ifd0->children(330, {sub, strips});
        cases.push_back({"a larger strip preview wins", b.build(ifd0), largeJpeg});
    }
    {
        TiffBuilder b(ByteOrder::big);
        auto ifd0 = b.ifd();
        auto ifd1 = b.ifd();
        ifd0->ascii(271, "Maker");
        ifd1->blob(513, 514, smallJpeg);
        ifd0->next(ifd1);
        cases.push_back({"big-endian preview in the next IFD", b.build(ifd0), smallJpeg});
    }
    {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        ifd0->blob(273, 279, markerBlob(127));
        cases.push_back({"127-byte walk candidate", b.build(ifd0), std::nullopt});
    }
    {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        ifd0->blob(273, 279, markerBlob(128));
        cases.push_back({"128-byte walk candidate", b.build(ifd0), markerBlob(128)});
    }
    {
        // One strip offset with several counts: the strips are taken as one range.
        const QByteArray jpeg = largeJpeg;
        const QByteArray head = header("II*\0");
        const QByteArray ifd = u16(2, ByteOrder::little) +
                               u16(273, ByteOrder::little) + u16(tLong, ByteOrder::little) + u32(1, ByteOrder::little) +
                               u32(8 + 2 + 24 + 4 + 8, ByteOrder::little) +
                               u16(279, ByteOrder::little) + u16(tLong, ByteOrder::little) + u32(2, ByteOrder::little) +
                               u32(8 + 2 + 24 + 4, ByteOrder::little) + u32(0, ByteOrder::little);
        const int firstPart = int(jpeg.size()) / 2;
        const QByteArray counts = u32(firstPart, ByteOrder::little) + u32(jpeg.size() - firstPart, ByteOrder::little);
        cases.push_back({"one strip offset, two counts", head + ifd + counts + jpeg, jpeg});
    }

    const QByteArray orfLike = TiffBuilder().build([&] {
        auto ifd0 = TiffBuilder().ifd();
        ifd0->blob(513, 514, scanned);
        return ifd0;
    }(), QByteArray("IIRO", 4));
    cases.push_back({"ORF-like header, found by the scan", orfLike, scanned});
    cases.push_back({"RW2-like header, found by the scan", header("IIU\0") + QByteArray(100, 0) + scanned + QByteArray(50, 0),
                     scanned});
    cases.push_back({"scan: 65,536 bytes", header("IIU\0") + jpegOfSize(65536), std::nullopt});
    cases.push_back({"scan: 65,537 bytes", header("IIU\0") + jpegOfSize(65537), jpegOfSize(65537)});
    {
        QByteArray lossless = scanned;
        lossless[3] = char(0xC3); // the first segment becomes a lossless frame header
        cases.push_back({"scan: C3 frame rejected", header("IIU\0") + lossless, std::nullopt});
    }
    {
        // The stream ends, for the scan, at its own thumbnail's end marker.
        TiffBuilder b;
        auto ifd0 = b.ifd();
        auto ifd1 = b.ifd();
        ifd1->blob(513, 514, smallJpeg);
        ifd0->next(ifd1);
        const QByteArray withThumb = jpegWithExif(scanned, b.build(ifd0));
        cases.push_back({"scan: stream with an embedded thumbnail", header("IIU\0") + withThumb, std::nullopt});
    }
    for (const char* magic : {"\x89PNG", "RIFF", "GIF8"}) {
        QByteArray sniffed = QByteArray(magic, 4) + QByteArray("....WEBP", 8) + scanned;
        cases.push_back({magic, sniffed, std::nullopt});
    }
    cases.push_back({"ISO media", QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(8, 0) + scanned, std::nullopt});

    for (const PreviewCase& c : cases) {
        const std::optional<QByteArray> got = RawPreview::embeddedJpeg(c.bytes);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_TRUE(*got == *c.expected) << c.name << ": " << got->size() << " bytes vs " << c.expected->size();
        }
    }
}

// A TIFF-structured RAW file embedding `jpeg`, whose EXIF states `colourSpace` (0: no
// ColorSpace entry) with the interoperability index "R03".
QByteArray rawStating(std::uint16_t colourSpace, const QByteArray& jpeg)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    auto interop = b.ifd();
    auto sub = b.ifd();
    interop->ascii(0x0001, "R03");
    if (colourSpace != 0)
        exif->shorts(0xA001, {colourSpace});
    exif->child(0xA005, interop);
    sub->blob(513, 514, jpeg);
    ifd0->ascii(271, "Maker").child(330, sub).child(0x8769, exif);
    return b.build(ifd0);
}

// A camera set to Adobe RGB says so in the RAW file's EXIF and not in the JPEG it embeds:
// the preview carries the profile, so that it decodes to its own sRGB colours.
TEST(RawPreview, ThePreviewOfARawShotInAdobeRgbCarriesItsProfile)
{
    const PixelImage numbers = srgbToProfile(smoothPicture(96, 64), test::adobeRgbProfile());
    const QByteArray jpeg = encodeJpeg(numbers, 95);
    const QByteArray p3Jpeg = withJpegIcc(jpeg, displayP3Profile());
    const auto full = [](QSize) { return QSize(); };
    const PixelImage asAdobe = decodeJpeg(jpeg, 1, full, nullptr, {adobeRgbColourProfile()});
    const PixelImage asSrgb = decodeJpeg(jpeg, 1, full);
    ASSERT_GT(meanChannelDifference(asAdobe, asSrgb), 2.0);

    const struct {
        const char* name;
        QByteArray raw;
        std::optional<QByteArray> unchanged; // the JPEG as embedded, where it is left so
    } cases[] = {
        {"uncalibrated, R03", rawStating(65535, jpeg), std::nullopt},
        {"Adobe RGB (2), R03", rawStating(2, jpeg), std::nullopt},
        {"sRGB (1)", rawStating(1, jpeg), jpeg},
        {"no colour space", rawStating(0, jpeg), jpeg},
        {"a JPEG with a profile of its own", rawStating(65535, p3Jpeg), p3Jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> got = RawPreview::embeddedJpeg(c.raw);
        ASSERT_TRUE(got.has_value());
        if (c.unchanged) {
            EXPECT_TRUE(*got == *c.unchanged);
            continue;
        }
        EXPECT_TRUE(jpegStatesColour(*got));
        EXPECT_LE(meanChannelDifference(decodeJpeg(*got, 1, full), asAdobe), 0.05);
    }
}

TEST(RawPreview, SelfReferencingIfdsFinishQuickly)
{
    const auto le = ByteOrder::little;
    // 512 entries, every one a sub-IFD pointer back at the IFD itself, and the next IFD too.
    QByteArray selfPointing = header("II*\0") + u16(512, le);
    for (int i = 0; i < 512; ++i)
        selfPointing += u16(330, le) + u16(tLong, le) + u32(1, le) + u32(8, le);
    selfPointing += u32(8, le);
    ASSERT_LT(selfPointing.size(), 6200);

    // Two IFDs whose entries each list both of them as sub-IFDs, with a preview at the end.
    const QByteArray jpeg = makeJpeg(32, 24);
    const std::uint32_t a = 8;
    const std::uint32_t b = a + 2 + 12 * 256 + 4;
    const std::uint32_t list = b + 2 + 12 * 256 + 4;
    const std::uint32_t jpegAt = list + 8;
    auto crossIfd = [&](std::uint32_t self) {
        QByteArray ifd = u16(256, le);
        for (int i = 0; i < 254; ++i)
            ifd += u16(330, le) + u16(tLong, le) + u32(2, le) + u32(list, le);
        ifd += u16(513, le) + u16(tLong, le) + u32(1, le) + u32(self == a ? jpegAt : 0, le);
        ifd += u16(514, le) + u16(tLong, le) + u32(1, le) + u32(std::uint32_t(jpeg.size()), le);
        return ifd + u32(self == a ? b : a, le);
    };
    const QByteArray crossed = header("II*\0") + crossIfd(a) + crossIfd(b) + u32(a, le) + u32(b, le) + jpeg;

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {{"self-pointing", selfPointing, std::nullopt}, {"crossed", crossed, jpeg}};
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> got = RawPreview::embeddedJpeg(c.bytes);
        EXPECT_LT(timer.elapsed(), 100) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(RawPreview, RealCameraFilesGiveDecodableJpegsOrNone)
{
    struct Case {
        const char* file;
        bool hasPreview;
    };
    const Case cases[] = {
        {"metadata-only/Nikon.nef", false},
        {"metadata-only/CanonRaw.cr2", false},
        {"metadata-only/DNG.dng", false},
        {"metadata-only/Panasonic.rw2", false},
        {"metadata-only/FujiFilm.raf", false},
        {"metadata-only/CanonRaw.cr3", false},
        {"metadata-only/Olympus.jpg", true},
        {"metadata-only/NikonD70.jpg", true},
    };
    for (const Case& c : cases) {
        QUILRA_REQUIRE_FIXTURE(path, QString::fromLatin1(c.file));
        const std::optional<QByteArray> got = RawPreview::embeddedJpeg(readWholeFile(path));
        EXPECT_EQ(got.has_value(), c.hasPreview) << c.file;
        if (got) {
            EXPECT_FALSE(QImage::fromData(*got).isNull()) << c.file;
        }
    }
}

TEST(RawPreview, WalkStopsAtItsDepthEntryListAndStripLimits)
{
    const QByteArray jpeg = makeJpeg(32, 24);

    // A preview in the IFD at `depth` of a next-IFD chain.
    const auto chained = [&](int depth) {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        auto last = ifd0;
        for (int d = 1; d <= depth; ++d) {
            auto next = b.ifd();
            last->ascii(271, "Maker").next(next);
            last = next;
        }
        last->blob(513, 514, jpeg);
        return b.build(ifd0);
    };
    // The preview in the `position`-th (from 1) of the IFDs listed under one sub-IFD entry.
    const auto listed = [&](int position) {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        std::vector<std::shared_ptr<TiffIfd>> subs;
        for (int k = 1; k <= position; ++k) {
            auto sub = b.ifd();
            if (k == position)
                sub->blob(513, 514, jpeg);
            else
                sub->ascii(271, "Maker");
            subs.push_back(sub);
        }
        ifd0->children(330, subs);
        return b.build(ifd0);
    };
    // An IFD of `entries` entries, the preview's two first.
    const auto wide = [&](int entries) {
        TiffBuilder b;
        auto ifd0 = b.ifd();
        ifd0->blob(513, 514, jpeg);
        for (int k = 2; k < entries; ++k)
            ifd0->shorts(std::uint16_t(1000 + k), {0});
        const QByteArray file = b.build(ifd0);
        EXPECT_EQ(int(littleEndianU16(file, 8)), entries);
        return file;
    };
    // Strip lists of `strips` values; the last strip is the preview, the others too short.
    const auto strips = [&](std::uint32_t stripCount) {
        const auto build = [&](std::uint32_t at) {
            TiffBuilder b;
            auto ifd0 = b.ifd();
            std::vector<std::uint32_t> offsets(stripCount, 8);
            std::vector<std::uint32_t> counts(stripCount, 16);
            offsets.back() = at;
            counts.back() = std::uint32_t(jpeg.size());
            ifd0->longs(273, offsets).longs(279, counts);
            return b.build(ifd0);
        };
        const QByteArray head = build(0);
        return build(std::uint32_t(head.size())) + jpeg;
    };

    struct Case {
        const char* name;
        QByteArray bytes;
        bool found;
    };
    const Case cases[] = {
        {"IFD at depth 6", chained(6), true},
        {"IFD at depth 7", chained(7), false},
        {"8th listed sub-IFD", listed(8), true},
        {"9th listed sub-IFD", listed(9), false},
        {"512 entries", wide(512), true},
        {"513 entries", wide(513), false},
        {"64th strip", strips(64), true},
        {"65th strip", strips(65), false},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> got = RawPreview::embeddedJpeg(c.bytes);
        EXPECT_EQ(got.has_value(), c.found) << c.name;
        if (got) {
            EXPECT_TRUE(*got == jpeg) << c.name;
        }
    }
}
