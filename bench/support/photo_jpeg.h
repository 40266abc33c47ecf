#pragma once

// Generated stand-ins for camera photos, shared by the benchmarks.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra::bench {

// A photo-like image: smooth sky and ground gradients, skin-toned and saturated shapes,
// hard edges, fine texture and sensor-like noise, so that no region compresses to nothing.
PixelImage photoLikeImage(int width, int height, unsigned seed = 1);

// photoLikeImage encoded as a JPEG (quality 92 by default); made once per size and kept.
const QByteArray& photoLikeJpeg(int width = 6000, int height = 4000, int quality = 92);

} // namespace quilra::bench
