// TIFFs of CMYK samples, as print work leaves them: every way libtiff lays the samples out
// turns into the sRGB that Little CMS makes of them, the plain inks over white without a
// profile, and damaged or oversized files fail with a message before their memory is taken.

#include "platform/codec/codec_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/resize.h"
#include "platform/codec/tiff_cmyk_decode.h"
#include "support/colour_files.h"
#include "support/colour_fixtures.h"
#include "support/peak_memory.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quilra {
namespace {

using namespace test;

constexpr int width = 40; // not a whole number of 16-pixel tiles either way
constexpr int height = 28;

// The extra sample of a CMYK TIFF, as TIFF numbers it.
enum Alpha { none = 0, associated = 1, unassociated = 2 };

std::uint8_t alphaOfRow(int y)
{
    return cmykTiffAlpha(y, height);
}

// The inks over white, as a CMYK picture that states no profile shows.
PixelImage inksOverWhite(const PixelImage& inks)
{
    PixelImage out = inks.copy();
    for (std::size_t i = 0; i < out.byteCount(); i += 4) {
        std::uint8_t* p = out.data() + i;
        const int paper = 255 - p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = std::uint8_t(((255 - p[c]) * paper + 127) / 255);
        p[3] = 255;
    }
    return out;
}

// The largest difference between `got` and `truth` in red, green and blue over the rows whose
// alpha is at least `minAlpha` (premultiplied inks keep little of themselves under less).
int colourDifference(const PixelImage& got, const PixelImage& truth, int minAlpha)
{
    int worst = 0;
    for (int y = 0; y < got.height(); ++y) {
        if (alphaOfRow(y) < minAlpha)
            continue;
        for (int x = 0; x < got.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(got.pixel(x, y)[c]) - int(truth.pixel(x, y)[c])));
    }
    return worst;
}

TEST(TiffCmyk, EveryLayoutTurnsIntoTheColoursOfItsProfile)
{
    const PixelImage inks = cmykPicture(width, height);
    const QByteArray icc = cmykProfile();
    const PixelImage profiled = cmykToSrgb(inks, icc);
    const PixelImage plain = inksOverWhite(inks);
    const struct {
        const char* name;
        bool planar;
        int tileSize; // strips when 0
        int compression;
        Alpha alpha;
    } layouts[] = {
        {"contiguous strips", false, 0, 1, Alpha::none},
        {"contiguous strips, LZW", false, 0, 5, Alpha::none},
        {"contiguous strips, deflate", false, 0, 8, Alpha::none},
        {"planes of strips", true, 0, 1, Alpha::none},
        {"planes of strips, LZW", true, 0, 5, Alpha::none},
        {"contiguous tiles", false, 16, 1, Alpha::none},
        {"contiguous tiles, deflate", false, 16, 8, Alpha::none},
        {"planes of tiles", true, 16, 1, Alpha::none},
        {"planes of tiles, LZW", true, 16, 5, Alpha::none},
        {"contiguous strips with alpha", false, 0, 1, Alpha::unassociated},
        {"planes of tiles with alpha", true, 16, 8, Alpha::unassociated},
        {"contiguous strips with premultiplied alpha", false, 0, 5, Alpha::associated},
        {"planes of tiles with premultiplied alpha", true, 16, 1, Alpha::associated},
    };
    for (const auto& layout : layouts) {
        TiffPicture t = cmykTiffPicture(inks, layout.alpha);
        t.planar = layout.planar;
        t.tileSize = layout.tileSize;
        t.compression = layout.compression;
        t.rowsPerStrip = 5; // strips that end inside the picture and one cut short
        for (const bool withProfile : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (withProfile ? ", a profile" : ", no profile"));
            t.icc = withProfile ? icc : QByteArray();
            const std::optional<PixelImage> got = decode(libtiffFile(t));
            ASSERT_TRUE(got.has_value());
            ASSERT_EQ(got->width(), width);
            ASSERT_EQ(got->height(), height);
            const PixelImage& truth = withProfile ? profiled : plain;
            if (layout.alpha == Alpha::associated) {
                EXPECT_LE(colourDifference(*got, truth, 128), 3);
            } else {
                EXPECT_LE(colourDifference(*got, truth, 0), withProfile ? 1 : 0);
            }
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(got->pixel(width - 1, y)[3], layout.alpha == Alpha::none ? 255 : alphaOfRow(y)) << y;
        }
    }
}

// CMYK pixels go lcms's whole way for each pixel, not a grid of it (which strays by several
// levels even from a coarse table): CMYK TIFFs and JPEGs alike stay within two levels of it.
TEST(TiffCmyk, CmykPixelsGoLittleCmsWholeWay)
{
    const PixelImage inks = cmykPicture(64, 48);
    const struct {
        const char* name;
        QByteArray icc;
    } profiles[] = {
        {"a table into Lab", cmykProfile()},
        {"a coarse table into XYZ", coarseCmykProfile()},
    };
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        const PixelImage truth = cmykToSrgb(inks, profile.icc);
        TiffPicture tiff = cmykTiffPicture(inks, Alpha::none);
        tiff.icc = profile.icc;
        EXPECT_LE(maxChannelDifference(decodedPicture(libtiffFile(tiff)), truth), 1);
        const QByteArray jpeg = colourFile(StillFormat::jpeg, PixelModel::cmyk, inks, profile.icc);
        EXPECT_LE(maxChannelDifference(decodedPicture(jpeg), cmykToSrgb(jpegCmykSamples(jpeg), profile.icc)), 1);
    }
}

// Reduced, the inks and the alphas are resized as resizeLinear resizes, then converted.
TEST(TiffCmyk, AReducedPictureIsResizedInInksThenConverted)
{
    const PixelImage inks = cmykPicture(width, height);
    const QByteArray icc = cmykProfile();
    for (const Alpha alpha : {Alpha::none, Alpha::unassociated}) {
        SCOPED_TRACE(alpha == Alpha::none ? "opaque" : "with alpha");
        TiffPicture t = cmykTiffPicture(inks, alpha);
        t.icc = icc;
        QSize full;
        const std::optional<PixelImage> got = decodeReduced(libtiffFile(t), 16, &full);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(full, QSize(width, height));
        const QSize target = reducedSize(full, 16);
        ASSERT_EQ(QSize(got->width(), got->height()), target);
        PixelImage truth = cmykToSrgb(resizeLinear(inks, target.width(), target.height()), icc);
        for (std::size_t i = 3; i < truth.byteCount(); i += 4)
            truth.data()[i] = got->constData()[i]; // the colours compared here, the alphas below
        EXPECT_LE(maxChannelDifference(*got, truth), 2);
        PixelImage alphas = PixelImage::uninitialized(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::fill_n(alphas.pixel(x, y), 4, alpha == Alpha::none ? 255 : alphaOfRow(y));
        const PixelImage resized = resizeLinear(alphas, target.width(), target.height());
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                EXPECT_EQ(got->pixel(x, y)[3], resized.pixel(x, y)[0]) << x << ", " << y;
    }
}

TEST(TiffCmyk, TheOrientationTurnsThePictureUpright)
{
    const QByteArray file = libtiffFile(cmykTiffPicture(cmykPicture(width, height), Alpha::none));
    const PixelImage stored = decodeCmykTiff(file, 1).value();
    for (const int orientation : {3, 6, 8}) {
        SCOPED_TRACE(orientation);
        QSize full;
        EXPECT_TRUE(decodeCmykTiff(file, orientation, 0, &full).value() == applyOrientation(stored, orientation));
        EXPECT_EQ(full, orientation == 3 ? QSize(width, height) : QSize(height, width));
    }
}

// Other TIFFs are for Qt's reader, which makes RGB of them.
TEST(TiffCmyk, OtherSamplesAreLeftToQtsReader)
{
    const PixelImage inks = cmykPicture(width, height);
    TiffPicture rgb;
    rgb.width = width;
    rgb.height = height;
    rgb.data = tiffSamples(inks, 3);
    TiffPicture grey = rgb;
    grey.photometric = 1;
    grey.samples = 1;
    grey.data = tiffSamples(inks, 1);
    TiffPicture twoExtra = cmykTiffPicture(inks, Alpha::unassociated);
    twoExtra.samples = 6;
    twoExtra.extraSamples = {2, 0};
    twoExtra.data.clear();
    for (std::size_t i = 0; i < std::size_t(width * height); ++i)
        twoExtra.data.insert(twoExtra.data.end(), {10, 20, 30, 40, 255, 7});
    const struct {
        const char* name;
        TiffPicture picture;
    } cases[] = {
        {"RGB", rgb},
        {"grey", grey},
        {"CMYK with two extra samples", twoExtra},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = libtiffFile(c.picture);
        EXPECT_FALSE(decodeCmykTiff(file, 1).has_value());
        EXPECT_TRUE(decode(file).has_value());
    }
    EXPECT_FALSE(decodeCmykTiff(QByteArray("II*\0", 4), 1).has_value());
    EXPECT_FALSE(decodeCmykTiff(QByteArray(), 1).has_value());
}

// The first directory of a little-endian TIFF as libtiff writes it.
std::uint32_t read(const QByteArray& b, qsizetype at, int size)
{
    if (at < 0 || at + size > b.size())
        throw std::runtime_error("outside the file");
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}

void write(QByteArray& b, qsizetype at, int size, std::uint32_t v)
{
    for (int i = 0; i < size; ++i, v >>= 8)
        b[at + i] = char(v & 0xFF);
}

// Where the entry of `tag` lies.
qsizetype tagEntry(const QByteArray& tiff, std::uint16_t tag)
{
    const qsizetype ifd = read(tiff, 4, 4);
    const int entries = int(read(tiff, ifd, 2));
    for (int i = 0; i < entries; ++i) {
        if (read(tiff, ifd + 2 + 12 * i, 2) == tag)
            return ifd + 2 + 12 * i;
    }
    throw std::runtime_error("no such tag");
}

// Where the first value of `tag` (a short or a long) lies, and its size.
std::pair<qsizetype, int> tagValue(QByteArray& tiff, std::uint16_t tag)
{
    const qsizetype e = tagEntry(tiff, tag);
    const int size = read(tiff, e + 2, 2) == 3 ? 2 : 4;
    const std::uint32_t count = read(tiff, e + 4, 4);
    if (count == 1 && size == 2) {
        write(tiff, e + 2, 2, 4); // a long, to hold any value
        return {e + 8, 4};
    }
    return {count * size <= 4 ? e + 8 : qsizetype(read(tiff, e + 8, 4)), size};
}

QByteArray withTag(QByteArray tiff, std::uint16_t tag, std::uint32_t value)
{
    const auto [at, size] = tagValue(tiff, tag);
    write(tiff, at, size, value);
    return tiff;
}

QByteArray withTags(QByteArray tiff, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> tags)
{
    for (const auto& [tag, value] : tags)
        tiff = withTag(tiff, tag, value);
    return tiff;
}

constexpr std::uint16_t imageWidth = 256, imageLength = 257, stripOffsets = 273, rowsPerStrip = 278,
                        stripByteCounts = 279, tileWidth = 322, tileLength = 323, tileOffsets = 324,
                        tileByteCounts = 325, iccProfile = 34675;

QByteArray withStripBytes(QByteArray tiff, char byte)
{
    const qsizetype at = read(tiff, tagValue(tiff, stripOffsets).first, 4);
    for (qsizetype i = at; i < at + 64 && i < tiff.size(); ++i)
        tiff[i] = byte;
    return tiff;
}

TEST(TiffCmyk, DamagedAndOversizedFilesFailBeforeTheirMemoryIsTaken)
{
    const PixelImage inks = cmykPicture(width, height);
    TiffPicture stripped = cmykTiffPicture(inks, Alpha::none);
    stripped.rowsPerStrip = height; // one strip
    TiffPicture tiled = stripped;
    tiled.tileSize = 16;
    TiffPicture deflated = stripped;
    deflated.compression = 8;
    const QByteArray strips = libtiffFile(stripped), tiles = libtiffFile(tiled), deflate = libtiffFile(deflated);
    ASSERT_TRUE(decodeCmykTiff(strips, 1).has_value());
    ASSERT_TRUE(decodeCmykTiff(tiles, 1).has_value());
    ASSERT_TRUE(decodeCmykTiff(deflate, 1).has_value());
    const auto end = [](const QByteArray& file) { return std::uint32_t(file.size()); };
    const struct {
        const char* name;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"20000 × 20000 pixels", withTags(strips, {{imageWidth, 20000}, {imageLength, 20000}, {rowsPerStrip, 20000}}),
         "too large to open (20000 × 20000 pixels)"},
        {"one pixel over the budget", withTags(strips, {{imageWidth, 20000}, {imageLength, 10001}, {rowsPerStrip, 10001}}),
         "too large to open (20000 × 10001 pixels)"},
        {"more rows than its strip holds", withTags(strips, {{imageLength, 2 * height}, {rowsPerStrip, 2 * height}}),
         "Damaged TIFF image"},
        {"a strip past the end", withTag(strips, stripOffsets, end(strips) + 100), "Damaged TIFF image"},
        {"a strip the file ends in", withTags(strips, {{stripOffsets, end(strips) - 10}, {stripByteCounts, 1u << 30}}),
         "Damaged TIFF image"},
        {"a tile past the end", withTag(tiles, tileOffsets, end(tiles) + 100), "Damaged TIFF image"},
        {"a tile's byte count far past the end", withTag(tiles, tileByteCounts, 1u << 30), "Damaged TIFF image"},
        {"a tile the file ends in", withTags(tiles, {{tileOffsets, end(tiles) - 10}, {tileByteCounts, 1u << 30}}),
         "Damaged TIFF image"},
        {"a tile of 2048 × 2064 pixels", withTags(tiles, {{tileWidth, 2048}, {tileLength, 2064}}),
         "Damaged TIFF image: bad tile size"},
        {"a tile of 65536 × 65536 pixels", withTags(tiles, {{tileWidth, 65536}, {tileLength, 65536}}),
         "Damaged TIFF image: bad tile size"},
        {"a deflate strip that does not inflate", withStripBytes(deflate, char(0xFF)), "Damaged TIFF image"},
        {"150 million strips of a pixel",
         withTags(strips, {{imageWidth, 1}, {imageLength, 150'000'000}, {rowsPerStrip, 1}}), "Damaged TIFF image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PeakMemory memory;
        QElapsedTimer clock;
        clock.start();
        try {
            decode(c.file);
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(clock.elapsed(), 500);
        if (memory.measurable())
            EXPECT_LT(memory.growth(), 64ll << 20);
    }
    // A profile longer than the file is no profile, and none of it is read.
    {
        TiffPicture profiled = stripped;
        profiled.icc = cmykProfile();
        QByteArray file = libtiffFile(profiled);
        write(file, tagEntry(file, iccProfile) + 4, 4, 1u << 30); // its length
        const PeakMemory memory;
        EXPECT_TRUE(decode(file) == decode(strips));
        if (memory.measurable())
            EXPECT_LT(memory.growth(), 64ll << 20);
    }
    // A strip's byte count that runs past the end reads what the file holds, all of the picture.
    {
        const PeakMemory memory;
        EXPECT_TRUE(decode(withTag(strips, stripByteCounts, 1u << 30)) == decode(strips));
        if (memory.measurable())
            EXPECT_LT(memory.growth(), 64ll << 20);
    }
    // A tile as large as the cap, over a picture smaller than it, is read (and found short).
    try {
        decode(withTags(tiles, {{tileWidth, 2048}, {tileLength, 2048}}));
        ADD_FAILURE() << "decoded";
    } catch (const CodecError& e) {
        EXPECT_EQ(std::string(e.what()).find("bad tile size"), std::string::npos) << e.what();
    }
    // A file cut short fails whoever reads it.
    for (const QByteArray& file : {strips, tiles, deflate}) {
        for (const qsizetype cut : {qsizetype(8), file.size() / 2, file.size() - 12}) {
            SCOPED_TRACE(cut);
            EXPECT_THROW(decode(file.left(cut)), CodecError);
        }
    }
}

} // namespace
} // namespace quilra
