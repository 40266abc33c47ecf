/*
 * Checks the image decoder from the outside: content sniffing tells decodable formats from raw and
 * container files, every format and orientation comes out upright alike, damaged or oversized
 * input throws CodecError, reduced decodes report both sizes, and sixteen-bit samples come down to
 * eight bits. Inputs are built in memory by the helpers below or by the shared fixtures, and Qt's
 * own TIFF reader serves as the reference for what each orientation means. Tests that read sample
 * files look them up through fixturePath.
 */
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"
#include "support/fixtures.h"
#include "support/tiff_builder.h"
#include "support/environment.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>


using namespace quilra;
using namespace quilra::test;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reaches the caller as
// empty input rather than as an error here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Qt's own TIFF reader turning the file upright: the reference for what each orientation means.
PixelImage qtUpright(const QByteArray& tiff)
{
    // QBuffer needs a non-const array, so the input is copied first; setAutoTransform makes the
    // reader apply the stored orientation itself.
    QByteArray data = tiff;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    reader.setAutoTransform(true);
    return fromQImage(reader.read());
}

// Builds a one-directory TIFF with 160 and 120 in tags 256 and 257, then lets the caller add tags
// and optionally pass a different header magic, so each raw-like case below varies one feature at
// a time.
QByteArray rawLikeTiff(const std::function<void(TiffIfd&)>& tags, QByteArray magic = {})
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->longs(256, {160}).longs(257, {120});
    tags(*ifd0);
    return b.build(ifd0, magic);
}

QByteArray onePixelGif()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00"
                      "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                      43);
}

// Averages absolute differences over every byte, alpha included, so b must hold at least as many
// bytes as a; two 1×1 images differing by 6 in one colour channel give 6 / 4 = 1.5.
double meanChannelDifference(const PixelImage& a, const PixelImage& b)
{
    long long total = 0;
    for (std::size_t i = 0; i < a.byteCount(); ++i)
        total += std::abs(int(a.constData()[i]) - int(b.constData()[i]));
    return double(total) / double(a.byteCount());
}

// A CMYK JPEG as print workflows write it: inverted values and an Adobe marker.
QByteArray adobeCmykJpeg(int width, int height, const std::uint8_t (&cmyk)[4])
{
    // One row of identical four-byte pixels serves every scanline, since the row callback ignores
    // its index.
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        std::copy(cmyk, cmyk + 4, row.begin() + 4 * x);
    return libjpegFile(width, height, JpegSamples::cmyk, 100, false, [&row](int) { return row.data(); });
}

} // namespace

TEST(ImageDecode, AdobeCmykJpegBecomesRgb)
{
    // Inverted: 255 is no ink. No cyan, full magenta and yellow, no black: red.
    const PixelImage img = decode(adobeCmykJpeg(16, 8, {255, 0, 0, 255})).value();
    const std::uint8_t* p = img.pixel(5, 3);
    EXPECT_GE(p[0], 250);
    EXPECT_LE(p[1], 5);
    EXPECT_LE(p[2], 5);
    EXPECT_EQ(p[3], 255);
}

TEST(ImageDecode, RecognisesFormatsByContent)
{
    const PixelImage img = blockPattern(8, 6, 2);
    struct Case {
        const char* what;
        QByteArray bytes;
        ImageFormat format;
        bool decodes = false; // a complete image, not only a header
    };
    // Content alone decides the format: the header-only big-endian TIFF and HEIC entries are only
    // sniffed, while each case marked unknown must also decode to an empty result rather than
    // throw.
    const Case cases[] = {
        {"jpeg", encodeJpeg(img, 90), ImageFormat::jpeg, true},
        {"png", encodeWithQt(img, "png"), ImageFormat::png, true},
        {"gif", onePixelGif(), ImageFormat::gif, true},
        {"webp", encodeWithQt(img, "webp", 100), ImageFormat::webp, true},
        {"tiff", tiffWithOrientation(img, 1), ImageFormat::tiff, true},
        {"big-endian tiff", QByteArray("MM\0*\0\0\0\x08\0\0", 10), ImageFormat::tiff},
        {"text", QByteArray("just some words\n"), ImageFormat::unknown},
        {"empty", QByteArray(), ImageFormat::unknown},
        {"heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), ImageFormat::heif},
        {"cr3", QByteArray("\0\0\0\x18" "ftypcrx \0\0\0\0crx isom", 24), ImageFormat::unknown},
        {"raw with a reduced first image", rawLikeTiff([](TiffIfd& i) { i.longs(254, {1}); }), ImageFormat::unknown},
        {"dng", rawLikeTiff([](TiffIfd& i) { i.raw(50706, 1, 4, QByteArray("\1\4\0\0", 4)); }), ImageFormat::unknown},
        {"cfa", rawLikeTiff([](TiffIfd& i) { i.shorts(262, {32803}); }), ImageFormat::unknown},
        {"cr2", rawLikeTiff([](TiffIfd&) {}) .replace(8, 2, "CR"), ImageFormat::unknown},
        {"orf magic", rawLikeTiff([](TiffIfd&) {}, "IIRO"), ImageFormat::unknown},
        {"iiq", rawLikeTiff([](TiffIfd&) {}).replace(8, 4, "IIII"), ImageFormat::unknown},
        {"full-size first image", rawLikeTiff([](TiffIfd& i) { i.longs(254, {0}); }), ImageFormat::tiff},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(sniffImageFormat(k.bytes), k.format);
        if (k.format == ImageFormat::unknown) {
            EXPECT_FALSE(decode(k.bytes).has_value());
        } else if (k.decodes) {
            EXPECT_TRUE(decode(k.bytes).has_value());
        }
    }
}

TEST(ImageDecode, RealRawFilesAreNotRecognisedAndHeicFilesAre)
{
    const std::pair<const char*, ImageFormat> files[] = {
        {"metadata-only/Nikon.nef", ImageFormat::unknown},     {"metadata-only/CanonRaw.cr2", ImageFormat::unknown},
        {"metadata-only/DNG.dng", ImageFormat::unknown},       {"metadata-only/Panasonic.rw2", ImageFormat::unknown},
        {"metadata-only/FujiFilm.raf", ImageFormat::unknown}, {"heif/IMG_5195.HEIC", ImageFormat::heif},
        {"heif/samplefilehub.heif", ImageFormat::heif},
    };
    for (const auto& [name, format] : files) {
        SCOPED_TRACE(name);
        const QString path = fixturePath(QString::fromUtf8(name));
        if (path.isEmpty())
            QUILRA_SKIP_OR_FAIL_IN_CI("fixtures are not available");
        EXPECT_EQ(sniffImageFormat(readFile(path)), format);
    }
    // A HEIC photo decodes upright and reduced like any other.
    const QString phone = fixturePath(QStringLiteral("heif/IMG_5195.HEIC"));
    QSize full;
    // decodeReduced fills full with the upright size of the whole photo, so the reduced image must
    // have a 400-pixel longest edge and equal reducedSize of that size.
    const PixelImage reduced = decodeReduced(readFile(phone), 400, &full).value();
    EXPECT_EQ(std::max(reduced.width(), reduced.height()), 400);
    EXPECT_EQ(QSize(reduced.width(), reduced.height()), reducedSize(full, 400));
}

TEST(ImageDecode, EveryPathTurnsThePhotoUprightAlike)
{
    const PixelImage stored = blockPattern(24, 16, 8);
    // Orientations 1 to 8 cover each rotation and mirror; those that swap axes turn the 24 by 16
    // pattern into an image 16 wide.
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QByteArray tiff = tiffWithOrientation(stored, o);
        const PixelImage expected = qtUpright(tiff);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(expected.width(), orientationSwapsAxes(o) ? 16 : 24);
        // PNG, WebP and TIFF here must match the reference byte for byte; only JPEG is compared on
        // average.
        EXPECT_EQ(decode(tiff).value(), expected);
        EXPECT_EQ(decode(pngWithOrientation(stored, o)).value(), expected);
        EXPECT_EQ(decode(webpWithOrientation(stored, o)).value(), expected);
        // Lossy, with subsampled chroma at the block edges: compare on average.
        const PixelImage jpeg = decode(jpegWithOrientation(stored, o)).value();
        ASSERT_EQ(jpeg.width(), expected.width());
        EXPECT_LT(meanChannelDifference(jpeg, expected), 3.0);
    }
}

TEST(ImageDecode, RealOrientationSamplesComeOutUpright)
{
    QUILRA_REQUIRE_FIXTURE(upright, QStringLiteral("orientation/landscape_1.jpg"));
    const PixelImage reference = decode(readFile(upright)).value();
    // Starts at 2 because orientation 1 is the reference itself.
    for (int o = 2; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString path = fixturePath(QStringLiteral("orientation/landscape_%1.jpg").arg(o));
        ASSERT_FALSE(path.isEmpty());
        const PixelImage img = decode(readFile(path)).value();
        ASSERT_EQ(img.width(), reference.width());
        ASSERT_EQ(img.height(), reference.height());
        // Each sample carries its own number and was encoded on its own: compare on average
        // (a wrong turn gives errors of 40 and more).
        EXPECT_LT(meanChannelDifference(img, reference), 16.0);
    }
}

TEST(ImageDecode, DamagedDataFails)
{
    const PixelImage img = blockPattern(64, 48, 8);
    const QByteArray jpeg = encodeJpeg(img, 90);
    const QByteArray png = encodeWithQt(img, "png");
    // A Huffman table whose code counts exceed what the table holds.
    QByteArray badTable = jpeg;
    // In the DHT segment the byte six after the marker counts the codes of length two; 0xFF there
    // exceeds the four codes that length allows.
    const qsizetype dht = badTable.indexOf("\xFF\xC4");
    ASSERT_GT(dht, 0);
    badTable[dht + 6] = char(0xFF);
    // Each case damages one format: a JPEG cut inside its scan header, the bad table, only four
    // bytes, a PNG missing its last 30 bytes, and a TIFF cut to 60 bytes; every one must throw
    // rather than return an empty result.
    const QByteArray cases[] = {
        jpeg.left(jpeg.indexOf("\xFF\xDA") + 6), // inside its first scan's header
        badTable,
        jpeg.left(4),
        png.left(png.size() - 30),
        tiffWithOrientation(img, 1).left(60),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_THROW(decode(bytes), CodecError);
}

TEST(ImageDecode, DamageRecoveredAtARestartMarkerStillDecodes)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("camera-jpeg/corrupted.jpg"));
    const std::optional<PixelImage> img = decode(readFile(path));
    ASSERT_TRUE(img.has_value());
    // Success means the whole image comes back at its full 3648-pixel long edge despite the
    // damage.
    EXPECT_EQ(std::max(img->width(), img->height()), 3648);
}

TEST(ImageDecode, SizesOverThePixelBudgetFailBeforeDecoding)
{
    // Valid headers that announce 60000 × 60000 pixels.
    QByteArray jpeg = encodeJpeg(blockPattern(16, 16, 4), 90);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // In the SOF0 segment the height sits at bytes 5–6 after the marker and the width at 7–8, both
    // big-endian; 0xEA60 is 60000, so the frame announces 60000 by 60000.
    jpeg[sof + 5] = char(0xEA);
    jpeg[sof + 6] = char(0x60);
    jpeg[sof + 7] = char(0xEA);
    jpeg[sof + 8] = char(0x60);
    try {
        decode(jpeg);
        ADD_FAILURE() << "no error";
    } catch (const CodecError& e) {
        // The error must name the announced size, showing it came from the size check.
        EXPECT_NE(std::string(e.what()).find("60000"), std::string::npos) << e.what();
    }

    QByteArray png = encodeWithQt(blockPattern(16, 16, 4), "png");
    // The PNG width and height are the big-endian words at offsets 16 and 20, after the eight-byte
    // signature and the IHDR chunk's length and type; both become 60000.
    png.replace(16, 8, QByteArray("\0\0\xEA\x60\0\0\xEA\x60", 8));
    EXPECT_THROW(decode(png), CodecError);
}

TEST(ImageDecode, ReducedDecodeGivesTheReducedSizeAndThePhotoSize)
{
    struct Case {
        int width, height, orientation, maxEdge;
        QSize reduced;
    };
    // Worked cases: 800×600 to a 300 edge gives a height of 600·300/800 = 225; orientation 6 turns
    // that into 225×300 and the photo size into 600×800; an 800 edge leaves 800×600 alone; 640×48
    // to 100 gives 48·100/640 = 7.5, expected as 8.
    const Case cases[] = {
        {800, 600, 1, 300, {300, 225}},
        {800, 600, 6, 300, {225, 300}},
        {800, 600, 1, 800, {800, 600}},
        {640, 48, 1, 100, {100, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.maxEdge);
        const PixelImage stored = blockPattern(k.width, k.height, 48);
        const QByteArray jpeg = jpegWithOrientation(stored, k.orientation);
        QSize full;
        const PixelImage img = decodeReduced(jpeg, k.maxEdge, &full).value();
        EXPECT_EQ(QSize(img.width(), img.height()), k.reduced);
        // full is the upright size, so its axes swap along with the orientation.
        EXPECT_EQ(full, orientationSwapsAxes(k.orientation) ? QSize(k.height, k.width) : QSize(k.width, k.height));
        // Flat blocks: a reduced DCT scale reads them much as a full decode then resize does.
        const PixelImage viaFull = decode(jpeg).value();
        const PixelImage resized = resizeLinear(viaFull, k.reduced.width(), k.reduced.height());
        EXPECT_LT(meanChannelDifference(img, resized), 4.0);
    }
}

TEST(ImageDecode, SixteenBitPngBecomesEightBit)
{
    QImage wide(5, 3, QImage::Format_RGBA64);
    // 0x8080 and 0x4040 are 0x80 and 0x40 times 257, so truncating and rounding to eight bits both
    // give exactly 0x80 and 0x40.
    wide.fill(QColor::fromRgba64(0x8080, 0x4040, 0xFFFF, 0xFFFF));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "png"));
    const PixelImage img = decode(png).value();
    ASSERT_EQ(img.width(), 5);
    const std::uint8_t* p = img.pixel(4, 2);
    EXPECT_EQ(p[0], 0x80);
    EXPECT_EQ(p[1], 0x40);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0xFF);
}
