#pragma once

#include "platform/codec/pixel_image.h"

#include <QImage>

namespace quilra {

// A QImage in Format_RGBA8888 over the same pixels, without copying: it keeps them alive,
// and writing to it gives the QImage its own copy first.
QImage toQImage(const PixelImage& image);
// The same for an image the caller gives up: unless another copy reads its pixels, the
// QImage may be written in place.
QImage toQImage(PixelImage&& image);

// A width × height QImage of `format` over a block of the large-buffer pool, returned to the
// pool when the last copy goes. Its pixels are not initialised. A size that is not positive
// gives a null image.
QImage newPooledQImage(int width, int height, QImage::Format format);

// The pixels of any QImage as non-premultiplied RGBA; a null image gives a null one.
PixelImage fromQImage(const QImage& image);

} // namespace quilra
