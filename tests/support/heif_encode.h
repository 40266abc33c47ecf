#pragma once

// HEIC files written with libheif's HEVC encoder, for the tests and the benchmarks.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra::test {

// `primary` (alpha ignored) as a HEIC of lossy `quality`; with `thumbnail`, that picture as
// its thumbnail item, scaled to fit `thumbnailBox`. Empty when this machine has no HEVC
// encoder.
QByteArray encodeHeic(const PixelImage& primary, int quality, const PixelImage* thumbnail = nullptr,
                      int thumbnailBox = 0);

} // namespace quilra::test
