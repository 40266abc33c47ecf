#pragma once

// Generated stand-ins for camera photos: smooth light and colour with fine detail
// everywhere, so that JPEG coding and neighbourhood passes cost what they cost on a real
// photo (flat synthetic images compress and convolve unrealistically fast).

#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra::bench {

PixelImage photoLikeImage(int width, int height);
// The same image as a baseline JPEG.
QByteArray photoLikeJpeg(int width, int height, int quality = 92);

} // namespace quilra::bench
