#include "platform/bytes/jpeg_exif_segment.h"

namespace quilra {

namespace {

// Segments are read one after another; a file of empty segments cannot keep a reader busy.
constexpr int maxSegments = 100000;

} // namespace

std::optional<JpegExifSegment> findJpegExifSegment(ByteSource& source)
{
    std::int64_t p = 2;
    for (int n = 0; n < maxSegments; ++n) {
        const QByteArray h = source.readUpTo(p, 4);
        if (h.size() < 2 || uchar(h[0]) != 0xFF)
            return std::nullopt;
        const uchar marker = uchar(h[1]);
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            p += 2;
            continue;
        }
        if (h.size() < 4)
            return std::nullopt;
        const std::int64_t length = std::int64_t(uchar(h[2])) << 8 | uchar(h[3]);
        if (length < 2)
            return std::nullopt;
        if (marker == 0xE1 && length >= 8 && source.readUpTo(p + 4, 6) == QByteArrayView("Exif\0\0", 6))
            return JpegExifSegment{p + 10, length - 8, p + 2 + length};
        p += 2 + length;
    }
    return std::nullopt;
}

std::optional<JpegExifSegment> findJpegExifSegment(QByteArrayView bytes)
{
    ViewByteSource source(bytes);
    return findJpegExifSegment(source);
}

} // namespace quilra
