#pragma once

// The reduced second image that camera JPEGs carry in a Multi-Picture Format segment (APP2
// "MPF\0"), found by reading the segment headers and the index only: a tile never needs the
// whole 10 MB file when a 1,920-pixel preview lies inside it.

#include "platform/bytes/byte_source.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

namespace quilra {

struct JpegMpfPreview {
    QByteArray jpeg;        // the preview's own JPEG stream
    QSize storedSize;       // its size as stored (before the orientation)
    int orientation = 1;    // of the main image, which the preview shares
};

// How far the search reads: the header segments of the main image, and a preview of at most
// this many bytes.
inline constexpr std::int64_t maxMpfPreviewBytes = 16 << 20;

// The smallest MPF image of the JPEG in `source` that is a large thumbnail by its MP type,
// has three colour components, is at least `minWidth` wide upright and whose aspect differs
// from the main image's by at most 1 %, wholly inside the source. None for anything else (no
// MPF index, a preview cut short, a different picture shape, a gain map or disparity image).
// Whether the preview decodes completely is for its decoder to tell (decodeWholeJpeg).
std::optional<JpegMpfPreview> findJpegMpfPreview(ByteSource& source, int minWidth);

// The stored size of the JPEG frame that begins at `start` (its start-of-image marker),
// from its segment headers; none when there is no frame header before the image data.
std::optional<QSize> jpegFrameSize(ByteSource& source, std::int64_t start);

} // namespace quilra
