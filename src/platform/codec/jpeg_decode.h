#pragma once

#include "platform/codec/colour_profile.h"
#include "platform/codec/decoded_rows.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

#include <functional>

namespace quilra {

// Decodes a JPEG with libjpeg-turbo and turns it upright by `orientation`. `wanted` gets the
// upright size of the stored image and returns the smallest size the caller needs (an empty
// size for full size); the DCT scale is then reduced as far as that allows. Throws
// CodecError on damaged data and over the pixel budget. `rows`, when given, hears of each
// band of rows as the decoder finishes it, in the stored orientation. The pixels come out in
// sRGB: converted as the JPEG states its colours (jpegColour), else as `otherwise` does (a
// preview's main image), each band before `rows` hears of it.
PixelImage decodeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                      const DecodedRows* rows = nullptr, const ColourStatement& otherwise = {});

// As decodeJpeg with what the JPEG itself states, for callers that reduce the pixels first: the
// decoder converts only a full-size picture's that it turns into pixels on the kernel pool
// (none with `convertInBands` false), and leaves the rest to the caller, setting `colour` to
// what converts them (null when nothing is left to do) before `rows` hears of the first of
// them.
PixelImage decodeJpegUnconverted(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                                 const DecodedRows* rows, SrgbConversionPtr& colour, bool convertInBands = true);

// decodeJpeg of a stream that must be whole: where libjpeg warns of damage (data that ends
// early, corrupt entropy data) it throws CodecError instead of filling in what is missing.
PixelImage decodeWholeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                           const ColourStatement& otherwise = {});

} // namespace quilra
