#pragma once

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
// band of rows as the decoder finishes it, in the stored orientation.
PixelImage decodeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                      const DecodedRows* rows = nullptr);

// decodeJpeg of a stream that must be whole: where libjpeg warns of damage (data that ends
// early, corrupt entropy data) it throws CodecError instead of filling in what is missing.
PixelImage decodeWholeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted);

} // namespace quilra
