/*
 * Checks decodePng, the libpng-based decoder, against Qt's PNG reader as the reference. Every
 * colour type, depth, transparency and interlacing that buildPng makes is decoded in all eight
 * orientations and compared pixel for pixel, and a reduced decode must equal the whole decode
 * resized by resizeLinear. Other tests damage, cut or re-size files and expect failure exactly
 * where Qt fails or a refusal from the header alone. PeakMemory and QElapsedTimer bound the memory
 * and time taken by large flat images and by image data past the last row. readWithQt and
 * readWithLibpng both turn failure into an empty optional, so their results compare directly.
 */
#include "platform/codec/codec_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/png_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"

#include "support/crafted_files.h"
#include "support/peak_memory.h"
#include "support/png_builder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

namespace {

// What Qt's PNG reader gives, converted to RGBA and turned upright: the reference.
std::optional<PixelImage> readWithQt(const QByteArray& bytes, int orientation)
{
    // QBuffer takes a modifiable array, so the const input is copied first.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Only the orientation argument is applied, the same one decodePng is given, and not anything
    // the file records itself.
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    // Converted to RGBA8888 before fromQImage, so that both decoders are compared in one pixel
    // layout.
    return applyOrientation(fromQImage(image.convertToFormat(QImage::Format_RGBA8888)), orientation);
}

std::optional<PixelImage> readWithLibpng(const QByteArray& bytes, int orientation)
{
    try {
        // CodecError becomes nullopt here, so a failure compares like a failed Qt read.
        return decodePng(bytes, orientation);
    } catch (const CodecError&) {
        return std::nullopt;
    }
}

// Where two images first differ, for failure messages.
std::string firstDifference(const PixelImage& a, const PixelImage& b)
{
    // Sizes are checked first, because the pixel loop indexes both images with the first one's
    // bounds.
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 4) != 0) {
                const auto hex = [](const std::uint8_t* p) {
                    // Eight hex digits and the terminator fit easily in 16 bytes.
                    char text[16];
                    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
                    return std::string(text);
                };
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + hex(a.pixel(x, y)) + " vs " + hex(b.pixel(x, y));
            }
    return "same";
}

// At the default width of 13, rows of depth 1, 2 or 4 end partway through a byte.
PngSpec spec(int colourType, int depth, bool interlaced, int width = 13, int height = 7)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.colourType = colourType;
    s.interlaced = interlaced;
    return s;
}

// Every colour type at every depth, with and without transparency and interlacing.
std::vector<std::pair<std::string, PngSpec>> everyKindOfPng()
{
    std::vector<std::pair<std::string, PngSpec>> all;
    for (const bool interlaced : {false, true}) {
        const std::string suffix = interlaced ? " interlaced" : "";
        for (const int depth : {1, 2, 4, 8, 16}) {
            for (const bool transparent : {false, true}) {
                PngSpec s = spec(0, depth, interlaced);
                // The seed differs per depth, so each spec gets its own noise.
                s.samples = noiseSamples(s, std::uint32_t(depth));
                if (transparent)
                    s.transparent = std::array<std::uint16_t, 3>{s.samples[3], 0, 0};
                all.emplace_back("grey " + std::to_string(depth) + (transparent ? " tRNS" : "") + suffix, s);
            }
        }
        for (const int depth : {8, 16}) {
            for (const int type : {2, 4, 6}) {
                for (const bool transparent : {false, true}) {
                    // Qt misreads 16-bit RGB with a transparent colour (tested on its own below).
                    if (transparent && (type != 2 || depth == 16))
                        continue;
                    PngSpec s = spec(type, depth, interlaced);
                    s.samples = noiseSamples(s, std::uint32_t(type * 16 + depth));
                    if (transparent)
                        s.transparent = std::array<std::uint16_t, 3>{s.samples[6], s.samples[7], s.samples[8]};
                    all.emplace_back("type " + std::to_string(type) + " depth " + std::to_string(depth) +
                                         (transparent ? " tRNS" : "") + suffix, s);
                }
            }
        }
        for (const int depth : {1, 2, 4, 8}) {
            for (const int variant : {0, 1, 2, 3}) {
                // Opaque or partly translucent palettes (0, 1), then both with indices past
                // the palette (2, 3).
                const bool translucent = variant % 2 == 1;
                const bool pastThePalette = variant >= 2;
                PngSpec s = spec(3, depth, interlaced);
                // For example, depth 4 gives 16 entries (min of 16 and 40), or 16 / 2 - 1 = 7 past
                // the palette; depth 1 past the palette keeps at least 1.
                const int entries = pastThePalette ? std::max(1, (1 << depth) / 2 - 1) : std::min(1 << depth, 40);
                for (int i = 0; i < entries; ++i)
                    s.palette.push_back({std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 5 + 3)});
                if (translucent)
                    s.paletteAlpha = {0, 128, 255, 7};
                // Alphas are trimmed to the entry count: depth 1 past the palette has one entry,
                // so only alpha 0 is kept.
                s.paletteAlpha.resize(std::min<std::size_t>(s.paletteAlpha.size(), std::size_t(entries)));
                // Past the palette the samples span all 1 << depth indices, more than there are
                // entries; otherwise they span only the entries.
                s.samples = noiseSamples(s, std::uint32_t(depth + variant), pastThePalette ? 1 << depth : entries);
                all.emplace_back("palette " + std::to_string(depth) + " variant " + std::to_string(variant) + suffix, s);
            }
        }
    }
    return all;
}

TEST(PngDecode, GivesQtsPixelsForEveryKindOfPngInEveryOrientation)
{
    // 33 specs for each interlacing choice, so 66 files, each read in 8 orientations.
    for (const auto& [what, s] : everyKindOfPng()) {
        SCOPED_TRACE(what);
        const QByteArray bytes = buildPng(s);
        // Each orientation is applied to Qt's upright result by applyOrientation.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(orientation);
            const std::optional<PixelImage> expected = readWithQt(bytes, orientation);
            ASSERT_TRUE(expected.has_value());
            const std::optional<PixelImage> decoded = readWithLibpng(bytes, orientation);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, *expected) << firstDifference(*decoded, *expected);
        }
    }
}

TEST(PngDecode, AReducedDecodeGivesTheWholeDecodesReduction)
{
    // Upright and not interlaced: reduced row by row; otherwise whole. Either way the pixels
    // are those of the whole image reduced.
    for (auto [what, s] : everyKindOfPng()) {
        SCOPED_TRACE(what);
        s.width = 61;
        s.height = 37;
        // Palette images draw indices only below the palette size here.
        s.samples = noiseSamples(s, 7, s.colourType == 3 ? int(s.palette.size()) : 0);
        const QByteArray bytes = buildPng(s);
        for (const int orientation : {1, 3, 6}) {
            // 60 is one pixel under the width of 61; 1 is the smallest edge.
            for (const int maxEdge : {60, 20, 1}) {
                SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", max edge " << maxEdge);
                const PixelImage whole = decodePng(bytes, orientation);
                const QSize target = reducedSize(QSize(whole.width(), whole.height()), maxEdge);
                QSize upright;
                PixelImage reduced = decodePng(bytes, orientation, maxEdge, &upright);
                // The full size is reported after orientation, so it matches the whole decode's
                // dimensions.
                EXPECT_EQ(upright, QSize(whole.width(), whole.height()));
                // When the reduced decode returns a size other than the target, it is resized
                // here, so both sides end in the same resizeLinear call.
                if (reduced.width() != target.width())
                    reduced = resizeLinear(reduced, target.width(), target.height());
                const PixelImage expected = resizeLinear(whole, target.width(), target.height());
                EXPECT_EQ(reduced, expected) << firstDifference(reduced, expected);
            }
        }
    }
}

TEST(PngDecode, SixteenBitSamplesRoundAsQtRoundsThem)
{
    // Every 16-bit value once, in grey and in each channel of RGBA.
    for (const int type : {0, 6}) {
        SCOPED_TRACE(type);
        PngSpec s = spec(type, 16, false, 256, 256);
        const int channels = channelsOf(type);
        s.samples.resize(std::size_t(256 * 256 * channels));
        for (std::size_t i = 0; i < s.samples.size(); ++i)
            s.samples[i] = std::uint16_t((i / std::size_t(channels) + i % std::size_t(channels) * 4099) & 0xFFFF);
        const QByteArray bytes = buildPng(s);
        const PixelImage decoded = decodePng(bytes, 1);
        // value() throws if Qt cannot read the file, which fails the test.
        const PixelImage expected = readWithQt(bytes, 1).value();
        EXPECT_EQ(decoded, expected) << firstDifference(decoded, expected);
    }
}

TEST(PngDecode, SixteenBitRgbWithATransparentColourGetsItsAlpha)
{
    // Qt's reader writes such rows six bytes a pixel into eight-byte pixels.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        PngSpec opaque = spec(2, 16, interlaced);
        opaque.samples = noiseSamples(opaque, 3);
        const std::array<std::uint16_t, 3> key{opaque.samples[6], opaque.samples[7], opaque.samples[8]};
        PngSpec keyed = opaque;
        keyed.transparent = key;
        // The expected image comes from the opaque file decoded by decodePng, with alpha cleared
        // where the pixel matches the key, not from Qt.
        PixelImage expected = decodePng(buildPng(opaque), 1);
        for (int y = 0; y < opaque.height; ++y)
            for (int x = 0; x < opaque.width; ++x) {
                const std::uint16_t* p = &opaque.samples[std::size_t(y * opaque.width + x) * 3];
                // All three 16-bit samples are compared, so a pixel that matches the key only
                // after rounding to 8 bits stays opaque.
                if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2])
                    expected.pixel(x, y)[3] = 0;
            }
        // The key came from pixel index 2, which at width 13 is (2, 0), so at least this pixel
        // must be cleared.
        EXPECT_EQ(expected.pixel(2, 0)[3], 0);
        const PixelImage decoded = decodePng(buildPng(keyed), 1);
        EXPECT_EQ(decoded, expected) << firstDifference(decoded, expected);
    }
}

TEST(PngDecode, DamagedFilesFailWhereQtsReaderFails)
{
    PngSpec s = spec(6, 8, false, 40, 30);
    s.samples = noiseSamples(s, 5);
    const QByteArray good = buildPng(s);
    // indexOf finds the chunk type; the chunk's length field starts 4 bytes earlier.
    const qsizetype idat = good.indexOf("IDAT");
    const qsizetype iend = good.indexOf("IEND");
    ASSERT_GT(idat, 0);
    QByteArray badIdatCrc = good;
    // The byte before IEND's length field is the last CRC byte of the chunk before it, here the
    // image data.
    badIdatCrc[iend - 5] = char(badIdatCrc[iend - 5] ^ 0x55);
    QByteArray badPixels = good;
    // The chunk data starts at idat + 4, so this flips a byte 8 bytes into the compressed stream.
    badPixels[idat + 12] = char(badPixels[idat + 12] ^ 0x7F);
    // The opens field is the outcome expected from both decoders. The header-only case keeps 33
    // bytes: an 8-byte signature plus a 25-byte IHDR chunk.
    const struct {
        const char* what;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"whole file", good, true},
        {"no checksum after the end chunk", good.left(good.size() - 4), true},
        {"no end chunk", good.left(iend - 4), false},
        {"cut inside the image data", good.left(idat + 40), false},
        {"image data checksum wrong", badIdatCrc, false},
        {"compressed data damaged", badPixels, false},
        {"header only", good.left(33), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PixelImage> expected = readWithQt(c.bytes, 1);
        EXPECT_EQ(expected.has_value(), c.opens);
        const std::optional<PixelImage> decoded = readWithLibpng(c.bytes, 1);
        EXPECT_EQ(decoded.has_value(), c.opens);
        // Pixels are compared only when both decoders open the file.
        if (expected && decoded)
            EXPECT_EQ(*decoded, *expected);
    }
}

// 3500 × 3500 × 4 = 49,000,000 bytes, so the 1.3 bound leaves about 14.7 MB for rows and state.
TEST(PngDecode, AFlatGreyImageCostsOnlyItsResultAndFewRows)
{
    // 49 MB of RGBA from a file of about 50 KB: one copy and a few rows, nothing more.
    PngSpec s = spec(0, 8, false, 3500, 3500);
    s.samples.assign(std::size_t(3500) * 3500, 128);
    const QByteArray bytes = buildPng(s);
    // A flat grey image compresses well; this confirms that the file really is small.
    ASSERT_LT(bytes.size(), 200'000);
    // Created before decoding, so the growth counts only what the decodes take.
    const test::PeakMemory peak;
    QElapsedTimer clock;
    clock.start();
    // Each image is freed at the end of its iteration, so the peak holds one result at a time.
    for (const int orientation : {1, 6}) {
        const PixelImage image = decodePng(bytes, orientation);
        ASSERT_EQ(image.width(), 3500);
        EXPECT_EQ(image.pixel(3499, 3499)[0], 128);
        EXPECT_EQ(image.pixel(3499, 3499)[3], 255);
    }
    EXPECT_LT(clock.elapsed(), 5000);
    // The skip comes after the pixel and time checks, so those still count.
    if (!peak.measurable())
        GTEST_SKIP() << "peak memory cannot be reset here";
    EXPECT_LT(peak.growth(), 1.3 * 3500 * 3500 * 4);
}

TEST(PngDecode, AReducedDecodeHoldsOnlyItsResult)
{
    // 49 MB of RGBA when whole; reduced to 700 pixels, about 2 MB and two rows.
    PngSpec s = spec(0, 8, false, 3500, 3500);
    s.samples.assign(std::size_t(3500) * 3500, 128);
    const QByteArray bytes = buildPng(s);
    const test::PeakMemory peak;
    QSize full;
    // 700 × 700 × 4 is about 1.96 MB, well inside the 12 MB bound below.
    const PixelImage image = decodeReduced(bytes, 700, &full).value();
    EXPECT_EQ(full, QSize(3500, 3500));
    ASSERT_EQ(image.width(), 700);
    EXPECT_EQ(image.pixel(699, 699)[0], 128);
    if (!peak.measurable())
        GTEST_SKIP() << "peak memory cannot be reset here";
    EXPECT_LT(peak.growth(), 12'000'000);
}

// 14143² = 200,024,449 pixels is over the budget and 14142² = 199,996,164 is not; 12000² = 144
// million fits the pixel budget, but 16-bit RGB needs more bytes.
TEST(PngDecode, OverTheBudgetIsRefusedFromTheHeader)
{
    // 200 megapixels and one more row: the header alone says so.
    const struct {
        const char* what;
        int width, height, depth, type;
        bool refused;
    } cases[] = {
        {"over the pixel budget", 14143, 14143, 8, 0, true},
        {"16-bit colour over the byte budget", 12000, 12000, 16, 2, true},
        {"grey at the pixel budget", 14142, 14142, 8, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A header and an end, no image data: an accepted size fails later on the data.
        PngSpec s = spec(c.type, c.depth, false, 1, 1);
        s.samples = noiseSamples(s, 1);
        QByteArray bytes = buildPng(s);
        // Width sits at byte 16, after the 8-byte signature and IHDR's length and type; height
        // follows at byte 20.
        bytes.replace(16, 8, bigEndian32(quint32(c.width)) + bigEndian32(quint32(c.height)));
        // The CRC covers IHDR's type and 13 data bytes (bytes 12 to 28) and is stored at byte 29.
        bytes.replace(29, 4, bigEndian32(pngCrc32(bytes.mid(12, 17))));
        QElapsedTimer clock;
        clock.start();
        try {
            decodePng(bytes, 1);
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            // Whether the file was refused is read from the message, since an accepted size still
            // throws on its data.
            const bool tooLarge = std::string(e.what()).find("too large to open") != std::string::npos;
            EXPECT_EQ(tooLarge, c.refused) << e.what();
        }
        EXPECT_LT(clock.elapsed(), 500);
    }
}

// A PNG whose every pixel differs from its neighbours, so that a row out of place or
// mirrored the wrong way shows.
CraftedPng patterned(int width, int height, bool grey, bool interlaced, qint64 zerosPastRows)
{
    CraftedPng spec;
    spec.width = width;
    spec.height = height;
    spec.grey = grey;
    spec.interlaced = interlaced;
    // Three 8-bit channels packed at bits 16, 8 and 0, each a different function of x and y.
    spec.colour = [](int x, int y) {
        return unsigned((x * 37 + y * 11) & 255) << 16 | unsigned((x * 5 + y * 29) & 255) << 8
            | unsigned((x ^ y) * 7 & 255);
    };
    spec.zerosPastRows = zerosPastRows;
    return spec;
}

TEST(PngDecode, ImageDataPastTheRowsIsNotInflated)
{
    // A photo shows its rows as they are without the rest; a cached thumbnail (refusing it)
    // is not one. The last row is the one at stake: libpng goes on to the rest within the
    // call that reads it.
    struct Kind {
        const char* name;
        int width, height;
        bool grey, interlaced;
    };
    const Kind kinds[] = {
        {"RGB", 37, 23, false, false},
        {"grey", 37, 23, true, false},
        {"RGB interlaced", 37, 23, false, true},
        {"grey interlaced, an even height", 13, 8, true, true},
        {"one pixel", 1, 1, false, false},
        {"one pixel interlaced", 1, 1, false, true},
        {"one column interlaced", 1, 9, true, true},
        {"one row interlaced", 9, 1, false, true},
    };
    struct Read {
        int orientation;
        int maxEdge;
    };
    // Upright, mirrored and turned orientations, plus a decode reduced to an edge of 10.
    const Read reads[] = {{1, 0}, {2, 0}, {6, 0}, {1, 10}};
    for (const Kind& k : kinds) {
        const QByteArray plain = craftedPng(patterned(k.width, k.height, k.grey, k.interlaced, 0));
        // The unpadded file must open in Qt, so the reference file is a valid one.
        ASSERT_TRUE(readWithQt(plain, 1).has_value());
        // One byte, 100 bytes and 64 MiB past the rows.
        for (const qint64 past : {qint64(1), qint64(100), qint64(64) << 20}) {
            const QByteArray bytes = craftedPng(patterned(k.width, k.height, k.grey, k.interlaced, past));
            for (const Read& r : reads) {
                SCOPED_TRACE(testing::Message() << k.name << ", " << past << " bytes past the rows, orientation "
                                                << r.orientation << ", max edge " << r.maxEdge);
                const PixelImage expected = decodePng(plain, r.orientation, r.maxEdge);
                const PixelImage shown = decodePng(bytes, r.orientation, r.maxEdge);
                EXPECT_EQ(shown, expected) << firstDifference(shown, expected);
                // In refused mode any data past the rows throws, while the same call on the plain
                // file still gives the same pixels.
                EXPECT_THROW(decodePng(bytes, r.orientation, r.maxEdge, nullptr, PngDataPastRows::refused), CodecError);
                EXPECT_EQ(decodePng(plain, r.orientation, r.maxEdge, nullptr, PngDataPastRows::refused), expected);
            }
        }
    }
}

TEST(PngDecode, APhotoWithGibibytesPastItsRowsShowsThemAtOnce)
{
    // 14 GiB of zeros in 15 MB: a minute of inflating, were they inflated.
    const QByteArray plain = craftedRgbPng(512, 512, 0x3366AA);
    // 14 << 30 is 15,032,385,536 bytes of zeros.
    const QByteArray bytes = craftedRgbPng(512, 512, 0x3366AA, {}, 14LL << 30);
    ASSERT_LT(bytes.size(), 16 << 20);
    const test::PeakMemory peak;
    QElapsedTimer clock;
    clock.start();
    // decode, the general entry point, is used rather than decodePng, so the choice of decoder is
    // covered too.
    const std::optional<PixelImage> shown = decode(bytes);
    EXPECT_LT(clock.elapsed(), 2000);
    if (peak.measurable())
        EXPECT_LT(peak.growth(), 16 << 20);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, decode(plain).value());
}

TEST(PngDecode, WithoutItsEndAFileIsRefusedHoweverMuchDataItHas)
{
    // With 0 or 64 MiB past the rows, the amount of data never stands in for the end chunk.
    for (const qint64 past : {qint64(0), qint64(64) << 20}) {
        SCOPED_TRACE(past);
        const QByteArray whole = craftedRgbPng(40, 30, 0x102030, {}, past);
        // The cut falls at IEND's length field, dropping the end chunk and everything after it.
        const QByteArray cut = whole.left(whole.lastIndexOf("IEND") - 4);
        EXPECT_NO_THROW(decodePng(whole, 1));
        EXPECT_THROW(decodePng(cut, 1), CodecError);
    }
}

} // namespace
