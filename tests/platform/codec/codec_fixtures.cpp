/*
 * Builds encoded test pictures carrying metadata. blockPattern draws a picture of flat coloured
 * squares, and orientationTiff makes a TIFF holding a single orientation entry. The PNG fixture
 * inserts that TIFF as an eXIf chunk after IHDR. The WebP fixtures rebuild Qt's output as an
 * extended RIFF file with a VP8X chunk and optional ICCP and EXIF chunks around the image chunk.
 * The TIFF fixtures write the picture's RGB bytes with TiffBuilder, and the JPEG fixture passes
 * the orientation TIFF to jpegWithExif.
 */
#include "codec_fixtures.h"

#include "platform/codec/qimage_bridge.h"
#include "support/tiff_builder.h"

#include <cstdlib>
#include <stdexcept>

namespace quilra::test {

namespace {

// CRC-32 computed bit by bit: start with all ones and invert at the end. 0u - (crc & 1) is all
// ones when the low bit is set and zero otherwise, so the polynomial is applied only then, without
// a branch.
std::uint32_t crc32(const QByteArray& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray le32(std::uint32_t v)
{
    return u32(v, ByteOrder::little);
}

// The low three bytes of the little-endian form.
QByteArray le24(std::uint32_t v)
{
    return le32(v).left(3);
}

} // namespace

PixelImage blockPattern(int width, int height, int block)
{
    PixelImage img(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Every block-by-block square is one colour. Red follows the block column, green the
            // block row, and blue both.
            const int bx = x / block, by = y / block;
            std::uint8_t* p = img.pixel(x, y);
            // Multiplication and % bind before +, so red is 20 plus (37 * bx) % 220. Block column
            // 7 gives 259 % 220 = 39, plus 20 makes 59.
            p[0] = std::uint8_t(20 + 37 * bx % 220);
            p[1] = std::uint8_t(30 + 53 * by % 200);
            p[2] = std::uint8_t(40 + (29 * bx + 71 * by) % 190);
            p[3] = 255;
        }
    }
    return img;
}

QByteArray orientationTiff(int orientation)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    // A single directory with one SHORT entry whose value is the orientation.
    ifd0->shorts(0x0112, {std::uint16_t(orientation)});
    return b.build(ifd0);
}

QByteArray pngWithOrientation(const PixelImage& image, int orientation)
{
    const QByteArray png = encodeWithQt(image, "png");
    const QByteArray data = orientationTiff(orientation);
    const QByteArray typed = QByteArray("eXIf") + data;
    // A PNG chunk: the big-endian length of the data alone, then type and data, then a CRC over
    // type and data.
    const QByteArray chunk = u32(std::uint32_t(data.size()), ByteOrder::big) + typed +
                             u32(crc32(typed), ByteOrder::big);
    // After the signature (8 bytes) and IHDR (25 bytes).
    return png.left(33) + chunk + png.mid(33);
}

namespace {

QByteArray riffChunk(const char* type, const QByteArray& data)
{
    // Type, then little-endian size not counting the pad byte, then data, padded to an even
    // length.
    QByteArray chunk = QByteArray(type) + le32(std::uint32_t(data.size())) + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

// A lossless extended WebP with an ICC profile, EXIF, both or neither.
QByteArray extendedWebp(const PixelImage& image, const QByteArray& icc, const QByteArray& exif)
{
    const QByteArray simple = encodeWithQt(image, "webp", 100);
    // Byte 12 is the first chunk type after "RIFF", the size and "WEBP". Any other first chunk
    // cannot be rewrapped this way, so it throws.
    if (simple.mid(12, 4) != "VP8L" && simple.mid(12, 4) != "VP8 ")
        throw std::runtime_error("unexpected WebP layout");
    // The image chunk and everything after it.
    const QByteArray imageChunk = simple.mid(12);
    // One flag bit is set when an ICC profile is given and another when EXIF is.
    const char flags = char((icc.isEmpty() ? 0 : 0x20) | (exif.isEmpty() ? 0 : 0x08));
    // A 10-byte payload: flags, three zero bytes, then width minus one and height minus one in 24
    // bits each.
    QByteArray vp8x = QByteArray("VP8X") + le32(10) + QByteArray(1, flags) + QByteArray(3, '\0')
        + le24(std::uint32_t(image.width() - 1)) + le24(std::uint32_t(image.height() - 1));
    // Chunk order: VP8X, then ICCP, then the image chunk, then EXIF.
    const QByteArray body = QByteArray("WEBP") + vp8x + (icc.isEmpty() ? QByteArray() : riffChunk("ICCP", icc))
        + imageChunk + (exif.isEmpty() ? QByteArray() : riffChunk("EXIF", exif));
    // The RIFF size counts everything from "WEBP" to the end.
    return QByteArray("RIFF") + le32(std::uint32_t(body.size())) + body;
}

QByteArray rgbTiff(const PixelImage& image, int orientation, const QByteArray& icc)
{
    QByteArray rgb;
    // Alpha is dropped, leaving three bytes per pixel, row by row.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            rgb.append(reinterpret_cast<const char*>(image.pixel(x, y)), 3);
    }
    TiffBuilder b;
    auto ifd0 = b.ifd();
    // Width, height, orientation and the RGB bytes come from the arguments and the picture; the
    // other entries are fixed values.
    ifd0->longs(256, {std::uint32_t(image.width())})
        .longs(257, {std::uint32_t(image.height())})
        .shorts(258, {8, 8, 8})
        .shorts(259, {1})
        .shorts(262, {2})
        .blob(273, 279, rgb)
        .shorts(274, {std::uint16_t(orientation)})
        .shorts(277, {3})
        .longs(278, {std::uint32_t(image.height())});
    // The profile entry is written only when a profile is given.
    if (!icc.isEmpty())
        ifd0->undefined(34675, icc);
    return b.build(ifd0);
}

} // namespace

QByteArray webpWithOrientation(const PixelImage& image, int orientation)
{
    return extendedWebp(image, {}, orientationTiff(orientation));
}

QByteArray webpWithIcc(const PixelImage& image, const QByteArray& icc)
{
    return extendedWebp(image, icc, {});
}

QByteArray tiffWithOrientation(const PixelImage& image, int orientation)
{
    return rgbTiff(image, orientation, {});
}

QByteArray tiffWithIcc(const PixelImage& image, const QByteArray& icc)
{
    // ICC-only TIFFs carry orientation value 1.
    return rgbTiff(image, 1, icc);
}

QByteArray jpegWithOrientation(const PixelImage& image, int orientation)
{
    // The JPEG is encoded at quality 100, with the orientation TIFF as its Exif data.
    return jpegWithExif(encodeWithQt(image, "jpeg", 100), orientationTiff(orientation));
}

} // namespace quilra::test
