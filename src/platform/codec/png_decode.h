#pragma once

// PNG decoding with libpng, straight into the final RGBA image: rows are expanded from
// their stored form (palette, grey, 16-bit) one at a time and written to where the EXIF
// orientation puts them, so a decode holds the result and a few rows, never a second
// full-size copy. The pixels are those Qt's PNG reader gives after conversion to RGBA.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra {

// The upright image of an encoded PNG, turned by `orientation` (1..8). Throws CodecError
// for damaged data, a chunk larger than the file, or a size over the pixel or byte budget
// (checked from the header, before any image memory is taken).
PixelImage decodePng(const QByteArray& bytes, int orientation);

} // namespace quilra
