#pragma once

// PNG decoding with libpng, straight into the final RGBA image: rows are expanded from
// their stored form (palette, grey, 16-bit) one at a time and written to where the EXIF
// orientation puts them, so a decode holds the result and a few rows, never a second
// full-size copy. The pixels are those Qt's PNG reader gives after conversion to RGBA.

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

namespace quilra {

// The upright image of an encoded PNG, turned by `orientation` (1..8). Throws CodecError
// for damaged data, a chunk larger than the file, or a size over the pixel or byte budget
// (checked from the header, before any image memory is taken).
//
// With a `maxEdge` above 0, a file stored upright and not interlaced comes already reduced
// to reducedSize(…, maxEdge) (resize.h), the pixels resizeLinear gives, from two stored
// rows held at a time: a photo of hundreds of megapixels costs only its reduced size.
// Others come whole. `uprightSize` receives the size of the whole upright image.
//
// Image data past the last row is never inflated, beyond the few kilobytes libpng holds at
// once: a photo shows its rows; where such data makes the file unfit (a cached thumbnail,
// which is made again), `pastRows` refused throws CodecError instead.
enum class PngDataPastRows { shown, refused };
PixelImage decodePng(const QByteArray& bytes, int orientation, int maxEdge = 0, QSize* uprightSize = nullptr,
                     PngDataPastRows pastRows = PngDataPastRows::shown);

} // namespace quilra
