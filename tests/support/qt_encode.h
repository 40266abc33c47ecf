#pragma once

#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra::test {

// `image` written by Qt's writer for `format` ("png", "webp", "tiff", …) as opaque RGB, at
// `quality` when it is not negative. Throws std::runtime_error when Qt cannot write it.
QByteArray encodeWithQt(const PixelImage& image, const char* format, int quality = -1);

} // namespace quilra::test
