/*
 * Checks decodeThumbnailPng against libpng. Thumbnails written by DesktopThumbnails::encode with
 * each filter choice must decode to exactly the pixels decodePng gives. Any PNG outside what it
 * handles, or with damaged bytes, must give an empty optional instead of pixels. Pictures come
 * from mixedPicture and are compared row by row with samePixels. Bad inputs are made by splicing
 * chunks into an encoded thumbnail, flipping checksum bits, or using the test support builders.
 */
#include "platform/image_cache/thumbnail_png.h"

#include "platform/codec/png_decode.h"
#include "platform/image_cache/desktop_thumbnails.h"
#include "support/crafted_files.h"
#include "support/png_builder.h"

#include <QImage>

#include <libdeflate.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quilra {
namespace {

// A picture of noise and smooth parts, so that every filter has work to undo.
QImage mixedPicture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed seed keeps the picture, and so every encoded case, the same on every run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top eight bits of the generator's state give a value from 0 to 255.
            const int noise = int(seed >> 24);
            // With alpha, alpha is (3x + y) mod 256, for example 7 at x = 2, y = 1, so the filters
            // also meet a changing fourth channel.
            const int a = alpha ? (x * 3 + y) & 255 : 255;
            image.setPixel(x, y, x < width / 2 ? qRgba(noise, (noise * 7) & 255, 255 - noise, a)
                                               : qRgba((x * 2) & 255, (y * 3) & 255, (x + y) & 255, a));
        }
    }
    return image;
}

bool samePixels(const PixelImage& a, const PixelImage& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        // Each row is compared as a.stride() bytes, so any bytes after a row's last pixel count as
        // well.
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.stride())) != 0)
            return false;
    }
    return true;
}

const ThumbnailSource source{QStringLiteral("file:///p.jpg"), 1700000000, 10};

TEST(ThumbnailPng, GivesThePixelsOfLibpngForEveryFilter)
{
    struct Case {
        int filters;
        QSize size;
        bool alpha;
    };
    // Each filter is tried alone, with and without alpha. The 512-wide and 512-tall cases sit
    // exactly at the maxEdge of 512. The 1×1, 1×300 and 1×57 cases have no left neighbour past the
    // first column, and the 300×1 case has no row above for Up and Average.
    const Case cases[] = {
        {PNG_FILTER_NONE, {37, 23}, false},  {PNG_FILTER_SUB, {37, 23}, false},   {PNG_FILTER_UP, {37, 23}, true},
        {PNG_FILTER_AVG, {37, 23}, false},   {PNG_FILTER_AVG, {37, 23}, true},    {PNG_FILTER_PAETH, {37, 23}, false},
        {PNG_FILTER_PAETH, {37, 23}, true},  {PNG_ALL_FILTERS, {512, 341}, false}, {PNG_ALL_FILTERS, {341, 512}, true},
        {PNG_FILTER_SUB, {1, 1}, false},     {PNG_ALL_FILTERS, {1, 300}, true},   {PNG_FILTER_PAETH, {1, 57}, false},
        {PNG_FILTER_AVG, {300, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filters << " " << c.size.width() << "×" << c.size.height() << " alpha "
                                        << c.alpha);
        // The second encode option carries the case's PNG_FILTER_* mask, which limits the filters
        // libpng may pick.
        const QByteArray png = DesktopThumbnails::encode(mixedPicture(c.size.width(), c.size.height(), c.alpha), source,
                                                         {6, c.filters});
        const std::optional<PixelImage> fast = decodeThumbnailPng(png, 512);
        ASSERT_TRUE(fast.has_value());
        // decodePng is the libpng path the fast result must match byte for byte.
        EXPECT_TRUE(samePixels(*fast, decodePng(png, 1)));
    }
}

TEST(ThumbnailPng, LeavesEveryOtherPngToLibpng)
{
    const QByteArray plain = DesktopThumbnails::encode(mixedPicture(64, 48, false), source);
    // This thumbnail decodes untouched, so each failing case below fails only because of its one
    // change.
    ASSERT_TRUE(decodeThumbnailPng(plain, 512).has_value());
    // A chunk of that colour inserted after the header.
    const auto withChunk = [&](const char* type, const QByteArray& body) {
        QByteArray chunk;
        const quint32 n = quint32(body.size());
        chunk.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        chunk.append(type, 4).append(body);
        // A chunk is a big-endian length, a four-byte type, the body and a CRC-32 over type and
        // body only, so the CRC starts 4 bytes in.
        const quint32 crc = libdeflate_crc32(0, chunk.constData() + 4, std::size_t(chunk.size() - 4));
        chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        QByteArray out = plain;
        // 8 + 25 skips the 8-byte signature and the IHDR chunk (4 length + 4 type + 13 data + 4
        // CRC), so the new chunk follows the header directly.
        out.insert(8 + 25, chunk);
        return out;
    };
    QByteArray badCrc = plain;
    // Changes one byte ten bytes past the first IDAT type, inside its image data, so that chunk's
    // CRC no longer matches.
    badCrc[plain.indexOf("IDAT") + 10] = char(badCrc[plain.indexOf("IDAT") + 10] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray png;
        int maxEdge;
    };
    // The 64-wide thumbnail is refused with maxEdge 63. "No image data" keeps the signature, the
    // IHDR and the final 12 bytes, which are the empty IEND chunk.
    const Case cases[] = {
        {"wider than the edge", plain, 63},
        {"grey", test::buildPng({4, 4, 8, 0, false, std::vector<std::uint16_t>(16, 7), {}, {}, {}}), 512},
        {"16-bit", test::buildPng({4, 4, 16, 2, false, std::vector<std::uint16_t>(48, 700), {}, {}, {}}), 512},
        {"interlaced", test::buildPng({4, 4, 8, 2, true, std::vector<std::uint16_t>(48, 70), {}, {}, {}}), 512},
        {"a transparent colour",
         test::buildPng(
             {4, 4, 8, 2, false, std::vector<std::uint16_t>(48, 70), {}, {}, std::array<std::uint16_t, 3>{70, 70, 70}}),
         512},
        {"a gamma", withChunk("gAMA", QByteArray("\x00\x00\xB1\x8F", 4)), 512},
        {"a colour profile", withChunk("iCCP", QByteArray("icc\0\0x", 6)), 512},
        {"a damaged checksum", badCrc, 512},
        {"cut inside the image data", plain.left(plain.indexOf("IDAT") + 40), 512},
        {"no image data", plain.left(8 + 25) + plain.right(12), 512},
        {"a few bytes of image data past the rows", test::craftedRgbPng(64, 48, 0x102030, {}, 100), 512},
        {"a megabyte of image data past the rows", test::craftedRgbPng(64, 48, 0x102030, {}, 1 << 20), 512},
        {"more image data after the stream's end",
         plain.left(plain.size() - 12) + test::pngChunk("IDAT", "junk") + plain.right(12), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeThumbnailPng(c.png, c.maxEdge).has_value());
    }
}

TEST(ThumbnailPng, RefusesEveryCriticalChunkWithAWrongChecksum)
{
    // An RGB thumbnail of noise, deflated into several image data chunks: only the checksum
    // is wrong, the data inflates as ever.
    const QByteArray png = DesktopThumbnails::encode(mixedPicture(300, 200, false), source);
    ASSERT_TRUE(decodeThumbnailPng(png, 512).has_value());
    // Every IDAT position is collected; at least two are needed so that the first and last chunk
    // cases differ.
    std::vector<qsizetype> idats;
    for (qsizetype at = png.indexOf("IDAT"); at >= 0; at = png.indexOf("IDAT", at + 1))
        idats.push_back(at);
    ASSERT_GE(idats.size(), 2u);
    // The checksum's first byte, of the chunk whose type stands at `type`.
    const auto withWrongChecksum = [&](qsizetype type) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + type - 4);
        // The four bytes before the type hold the big-endian data length.
        const qsizetype length = qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3];
        QByteArray out = png;
        // The CRC starts at type + 4 + length. Flipping its lowest bit leaves the data inflating
        // as before, so only the checksum can cause the refusal.
        out[type + 4 + length] = char(out[type + 4 + length] ^ 0x01);
        return out;
    };
    struct Case {
        const char* name;
        qsizetype type;
    };
    const Case cases[] = {
        {"the header", png.indexOf("IHDR")},
        {"the first image data chunk", idats.front()},
        {"the last image data chunk", idats.back()},
        {"the end", png.indexOf("IEND")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeThumbnailPng(withWrongChecksum(c.type), 512).has_value());
    }
}

} // namespace
} // namespace quilra
