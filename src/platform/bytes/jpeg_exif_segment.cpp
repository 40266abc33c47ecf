/*
 * Locates the EXIF segment by walking the JPEG headers and stops at the first match.
 */
#include "platform/bytes/jpeg_exif_segment.h"

#include "platform/bytes/chunk_walk.h"

namespace quilra {

std::optional<JpegExifSegment> findJpegExifSegment(ByteSource& source)
{
    std::optional<JpegExifSegment> found;
    forEachJpegSegment(source, [&](const ByteChunk& s, uchar marker) {
        if (marker == 0xE1 && s.length >= 8 && source.readUpTo(s.at + 4, 6) == QByteArrayView("Exif\0\0", 6)) {
            // The identifier lies at s.at + 4 and the TIFF header six bytes after it; the declared
            // length counts the two length bytes and those six, hence minus 8.
            found = JpegExifSegment{s.at + 10, s.length - 8, s.at + 2 + s.length};
            return false;
        }
        return true;
    });
    return found;
}

std::optional<JpegExifSegment> findJpegExifSegment(QByteArrayView bytes)
{
    ViewByteSource source(bytes);
    return findJpegExifSegment(source);
}

} // namespace quilra
