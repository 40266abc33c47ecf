/*
 * Assembles camera-style JPEGs for tests: the main JPEG's start-of-image marker is followed by an
 * optional EXIF orientation segment and an APP2 MPF index, and the second JPEG is appended after
 * the main stream. The index's sizes and offsets come from building the MPF segment once with
 * zeros, since its length does not depend on the values.
 */
#include "support/mpf_builder.h"

#include "platform/codec/jpeg_encode.h"

#include <QBuffer>
#include <QImage>

namespace quilra::test {

namespace {

void put16(QByteArray& b, unsigned v)
{
    // Little-endian, to match the "II" byte order of the TIFF headers written below.
    b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
}

void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void put16be(QByteArray& b, unsigned v)
{
    b.append(char(v >> 8 & 0xFF)).append(char(v & 0xFF));
}

QByteArray segment(unsigned char marker, const QByteArray& body)
{
    QByteArray s;
    s.append(char(0xFF)).append(char(marker));
    // The JPEG segment length counts its own two bytes but not the marker.
    put16be(s, unsigned(body.size() + 2));
    return s + body;
}

QByteArray exifWithOrientation(int orientation)
{
    QByteArray b("Exif\0\0II*\0", 10);
    put32(b, 8);
    put16(b, 1);
    put16(b, 274);
    put16(b, 3);
    put32(b, 1);
    put16(b, unsigned(orientation));
    put16(b, 0);
    put32(b, 0);
    return b;
}

// The MPF block with both entries; offsets and sizes patched in by the caller.
QByteArray mpfBlock(std::uint32_t mainSize, std::uint32_t previewSize, std::uint32_t previewOffset,
                    std::uint32_t previewAttribute = 0x00010002)
{
    QByteArray b("MPF\0II*\0", 8);
    put32(b, 8);
    put16(b, 3);
    put16(b, 0xB000); put16(b, 7); put32(b, 4); b.append("0100", 4);
    put16(b, 0xB001); put16(b, 4); put32(b, 1); put32(b, 2);
    // The entry data starts right after the IFD: 8 header bytes, 2 for the count, 3 entries of 12
    // and a 4-byte next offset, 50 in all; 32 bytes hold two 16-byte entries.
    put16(b, 0xB002); put16(b, 7); put32(b, 32); put32(b, 8 + 2 + 3 * 12 + 4);
    put32(b, 0);
    put32(b, 0x20030000); put32(b, mainSize); put32(b, 0); put16(b, 0); put16(b, 0);
    put32(b, previewAttribute); put32(b, previewSize); put32(b, previewOffset); put16(b, 0); put16(b, 0);
    return b;
}

} // namespace

MpfJpeg jpegWithMpfPreview(const QByteArray& main, const QByteArray& preview, int orientation, MpfEntry entry)
{
    QByteArray head("\xFF\xD8", 2);
    if (orientation != 1)
        head += segment(0xE1, exifWithOrientation(orientation));
    // Where the MPF offsets count from: its TIFF header, after "FF E2 len MPF\0".
    const qsizetype base = head.size() + 4 + 4;
    const QByteArray probe = segment(0xE2, mpfBlock(0, 0, 0));
    // The main image ends where the preview begins: head, MPF segment and main without its own
    // two-byte start marker, which head already supplies; with orientation 1, head is 2 bytes and
    // base is 10.
    const qsizetype mainSize = head.size() + probe.size() + (main.size() - 2);
    const QByteArray mpf = segment(0xE2, mpfBlock(std::uint32_t(mainSize), std::uint32_t(preview.size() + entry.sizeChange),
                                                  std::uint32_t(mainSize - base), entry.attribute));
    MpfJpeg out;
    out.bytes = head + mpf + main.mid(2);
    out.previewOffset = out.bytes.size();
    out.bytes += preview;
    return out;
}

QByteArray solidJpeg(int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    return encodeJpeg(image, 90);
}

QByteArray greyJpeg(int width, int height, int level)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(QColor(level, level, level));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

} // namespace quilra::test
