/*
 * Checks decode from both sides. Files written by Qt's own writers must arrive as the same RGBA
 * that QImage::fromData gives once it is converted to RGBA8888. PNGs whose headers claim too much
 * (a chunk longer than the file, or a 16-bit image past the byte budget) must throw a CodecError
 * carrying the expected message within half a second. pngHeader writes only the signature and
 * IHDR, so each case appends its own chunks.
 */
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>

#include <gtest/gtest.h>


using namespace quilra;
using namespace quilra::test;

namespace {

QByteArray write(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "webp")
        writer.setQuality(100); // lossless
    EXPECT_TRUE(writer.write(image)) << format;
    return out;
}

QByteArray pngHeader(quint32 width, quint32 height, char depth, char colourType)
{
    // The 13 IHDR bytes are width, height, depth and colour type, then zero compression, filter
    // and interlace.
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
        + pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + QByteArray(1, depth) + QByteArray(1, colourType)
                               + QByteArray(3, '\0'));
}

TEST(QtDecodeBounds, EveryReaderFormatArrivesAsTheSameRgba)
{
    QImage colours(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixelColor(x, y, QColor(x * 7, y * 11, (x * y) % 256, 255 - x * 3));
    QImage opaque = colours.convertToFormat(QImage::Format_RGB32);
    QImage grey = colours.convertToFormat(QImage::Format_Grayscale8);
    // Threshold dithering keeps the palette conversion free of scattered noise.
    QImage palette = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const struct {
        const char* what;
        QImage image;
        const char* format;
    } cases[] = {
        {"translucent PNG", colours, "png"}, {"opaque PNG", opaque, "png"}, {"grey PNG", grey, "png"},
        {"palette PNG", palette, "png"},     {"lossless WebP", colours, "webp"},
        {"TIFF", colours, "tiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = write(c.image, c.format);
        // fromData picks the format itself, the same way decode receives only bytes.
        const QImage expected = QImage::fromData(bytes).convertToFormat(QImage::Format_RGBA8888);
        const std::optional<PixelImage> decoded = decode(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, fromQImage(expected));
    }
}

TEST(QtDecodeBounds, HostileHeadersAreRefusedBeforeAllocating)
{
    const QByteArray end = pngChunk("IEND", {});
    const QByteArray idat = pngChunk("IDAT", QByteArray::fromHex("789c030000000001"));
    const struct {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        // 572 bytes whose text chunk claims 1.85 GB.
        {"text chunk larger than the file",
         pngHeader(16, 16, 8, 2) + pngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(500, 'x'), 1'850'000'000u)
             + idat + end,
         "a chunk is larger than the file"},
        // 144 megapixels fit the pixel budget, but 16-bit RGBA needs 8 bytes each for the reader.
        {"16-bit image over the byte budget", pngHeader(12000, 12000, 16, 6) + idat + end,
         "too large to open (12000 × 12000 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        try {
            decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            // The expected text is matched as a substring of the message.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // The half-second bound shows that the refusal needs no decoding of the claimed size.
        EXPECT_LT(clock.elapsed(), 500);
    }
}

} // namespace
