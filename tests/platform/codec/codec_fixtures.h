#pragma once

// Small encoded images built in code for the codec tests.

#include "platform/codec/pixel_image.h"
#include "support/qt_encode.h"

#include <QByteArray>

namespace quilra::test {

// Distinct colours in blocks of `block` pixels, opaque; every pixel differs from its
// neighbours in other blocks so that a wrong turn or flip shows.
PixelImage blockPattern(int width, int height, int block);

// A PNG carrying an eXIf chunk with the orientation.
QByteArray pngWithOrientation(const PixelImage& image, int orientation);
// A lossless extended WebP carrying an EXIF chunk with the orientation.
QByteArray webpWithOrientation(const PixelImage& image, int orientation);
// An uncompressed RGB TIFF with the orientation tag.
QByteArray tiffWithOrientation(const PixelImage& image, int orientation);
// A lossless extended WebP carrying an ICCP chunk.
QByteArray webpWithIcc(const PixelImage& image, const QByteArray& icc);
// An uncompressed RGB TIFF carrying an ICC profile (tag 34675).
QByteArray tiffWithIcc(const PixelImage& image, const QByteArray& icc);
// A JPEG (quality 100, Qt's writer) with an EXIF block holding the orientation.
QByteArray jpegWithOrientation(const PixelImage& image, int orientation);
// The TIFF of an EXIF block holding only the orientation.
QByteArray orientationTiff(int orientation);

} // namespace quilra::test
