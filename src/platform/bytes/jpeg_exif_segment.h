#pragma once

// The EXIF block of a JPEG: the first APP1 segment that begins "Exif\0\0", looked for
// among the segments before the image data.

#include "platform/bytes/byte_source.h"

#include <cstdint>
#include <optional>

namespace quilra {

struct JpegExifSegment {
    std::int64_t tiffOffset = 0; // the TIFF header, after "Exif\0\0"
    std::int64_t tiffLength = 0; // as the segment declares it
    std::int64_t segmentEnd = 0; // may lie past the end of a truncated file

    bool completeIn(std::int64_t size) const { return segmentEnd <= size; }
};

// Reads the segment headers of the JPEG in `source` (its start-of-image marker unchecked).
std::optional<JpegExifSegment> findJpegExifSegment(ByteSource& source);
std::optional<JpegExifSegment> findJpegExifSegment(QByteArrayView bytes);

} // namespace quilra
