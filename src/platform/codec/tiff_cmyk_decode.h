#pragma once

// TIFFs of 8-bit CMYK samples, which print work leaves in a folder, read through libtiff as
// their ink amounts so that their profile (or, without one, the plain conversion of CMYK
// JPEGs) turns them into sRGB: Qt's reader would hand back an RGB of its own making.

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace quilra {

// The first image of a TIFF of 8-bit CMYK samples, with or without an alpha sample, upright
// by `orientation`, in sRGB; none when the bytes are no such TIFF (another TIFF's colours are
// for Qt's reader). With `maxEdge`, reduced to reducedSize of it as resizeLinear samples (in
// the stored orientation, before the colours are converted); `fullSize` is then the upright
// size of the whole picture. libtiff reads from the bytes in memory and nowhere past them.
// Throws CodecError for damaged data (strips or tiles that lie past the end or do not
// decode) and for sizes over the pixel budget, checked before the picture's memory is taken.
std::optional<PixelImage> decodeCmykTiff(const QByteArray& bytes, int orientation, int maxEdge = 0,
                                         QSize* fullSize = nullptr);

} // namespace quilra
