#pragma once

// Walks over the chunks of PNG and RIFF (WebP) files and the header segments of JPEGs.

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/byte_source.h"

#include <cstdint>

namespace quilra {

struct ByteChunk {
    std::int64_t at = 0;     // of the chunk or segment
    std::int64_t body = 0;   // of its data
    std::int64_t length = 0; // of its data (a JPEG segment's: as declared, with its two length bytes)
};

// Calls visit(chunk) for each PNG chunk after the signature, in order, while it returns true.
// False when a chunk runs past the end of the bytes (it is not visited).
template <typename Visit>
bool forEachPngChunk(const ByteReader& png, Visit visit)
{
    std::int64_t pos = 8;
    while (png.has(pos, 8)) {
        const std::uint32_t length = *png.u32(pos);
        if (!png.has(pos + 8, length))
            return false;
        if (!visit(ByteChunk{pos, pos + 8, std::int64_t(length)}))
            return true;
        pos += 12 + std::int64_t(length);
    }
    return true;
}

// The same for the chunks of a RIFF file after its 12-byte header (`riff` little-endian).
template <typename Visit>
bool forEachRiffChunk(const ByteReader& riff, Visit visit)
{
    std::int64_t pos = 12;
    while (riff.has(pos, 8)) {
        const std::uint32_t length = *riff.u32(pos + 4);
        if (!riff.has(pos + 8, length))
            return false;
        if (!visit(ByteChunk{pos, pos + 8, std::int64_t(length)}))
            return true;
        pos += 8 + std::int64_t(length) + (length & 1);
    }
    return true;
}

// Calls visit(segment, marker) for each segment with a length among a JPEG's headers (its
// start-of-image marker unchecked), until the image data or the end marker, a byte that is
// no marker, or visit returning false. Segments are read one after another; a file of empty
// segments cannot keep a reader busy.
template <typename Visit>
void forEachJpegSegment(ByteSource& source, Visit visit)
{
    constexpr int maxSegments = 100000;
    std::int64_t p = 2;
    for (int n = 0; n < maxSegments; ++n) {
        const QByteArray h = source.readUpTo(p, 4);
        if (h.size() < 2 || uchar(h[0]) != 0xFF)
            return;
        const uchar marker = uchar(h[1]);
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return;
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            p += 2;
            continue;
        }
        if (h.size() < 4)
            return;
        const std::int64_t length = std::int64_t(uchar(h[2])) << 8 | uchar(h[3]);
        if (length < 2)
            return;
        if (!visit(ByteChunk{p, p + 4, length}, marker))
            return;
        p += 2 + length;
    }
}

} // namespace quilra
