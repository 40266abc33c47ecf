#pragma once

// HEIC files for tests and benchmarks, encoded with libheif's own HEVC encoder (x265).

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

namespace quilra::test {

// Whether this machine's libheif has an HEVC encoder.
bool canEncodeHeic();

// `photo` as a HEIC at `quality`, with a thumbnail item when `thumbnailBox` is not 0: libheif
// reduces `thumbnailPicture` (the photo itself when null) to fit that box, with even sides.
// Empty when there is no HEVC encoder.
QByteArray encodeHeic(const PixelImage& photo, int thumbnailBox = 0, const PixelImage* thumbnailPicture = nullptr,
                      int quality = 80);

// A photo of `size` in one colour (0xRRGGBB) whose thumbnail fitting `thumbnailBox` is in
// another (no thumbnail when the box is 0), reduced from a picture of `thumbnailPicture`
// (the photo's size when empty: a thumbnail of another shape otherwise).
QByteArray solidHeic(QSize size, unsigned rgb, int thumbnailBox = 0, unsigned thumbnailRgb = 0,
                     QSize thumbnailPicture = {});

} // namespace quilra::test
