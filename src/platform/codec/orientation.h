#pragma once

// EXIF orientation read from every container the codec decodes, and applied to pixels, so
// that a photo comes out upright whichever decoder read it.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quilra {

// The EXIF orientation (1..8) of an encoded JPEG, PNG, WebP or TIFF; 1 when it has none.
int exifOrientation(const QByteArray& bytes);
// The orientation the file itself states; none when it has no orientation tag of 1..8.
std::optional<int> statedExifOrientation(const QByteArray& bytes);

// True for the orientations that exchange width and height (5 to 8).
constexpr bool orientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The image turned upright from the stored orientation (1 = unchanged, returned as is).
PixelImage applyOrientation(const PixelImage& image, int orientation);

} // namespace quilra
