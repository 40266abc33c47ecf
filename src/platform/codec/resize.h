#pragma once

#include "platform/codec/pixel_image.h"

#include <QSize>

namespace quilra {

// The one reduction rule of the background workers: only when maxEdge is below the longer
// edge L, each side becomes clamp(round(maxEdge × side / L), 1, maxEdge); otherwise (and for
// maxEdge ≤ 0) the size stays.
QSize reducedSize(QSize size, int maxEdge);

// Linear interpolation: output (x, y) samples the source at (x·fx, y·fy) with
// fx = source width / width, fy likewise, no half-pixel offset; the right and bottom
// neighbours are limited to the last column and row; all four channels; results truncated.
// A resize to the image's own size gives a copy.
PixelImage resizeLinear(const PixelImage& image, int width, int height);

} // namespace quilra
