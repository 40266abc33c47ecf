#pragma once

// EXIF orientation read from every container the codec decodes, and applied to pixels, so
// that a photo comes out upright whichever decoder read it.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace quilra {

// What the first IFD of a TIFF structure says about the file.
struct TiffProbe {
    bool valid = false;      // a readable TIFF header and first IFD
    int orientation = 1;     // tag 274, 1..8 (1 when absent or out of range)
    bool cameraRaw = false;  // the structure of a camera RAW file, not a plain TIFF image
};

// Reads a TIFF header and its first IFD from `size` bytes at `data` (bounds-checked).
TiffProbe probeTiff(const std::uint8_t* data, std::size_t size);

// The EXIF orientation (1..8) of an encoded JPEG, PNG, WebP or TIFF; 1 when it has none.
int exifOrientation(const QByteArray& bytes);

// True for the orientations that exchange width and height (5 to 8).
constexpr bool orientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The image turned upright from the stored orientation (1 = unchanged, returned as is).
PixelImage applyOrientation(const PixelImage& image, int orientation);

} // namespace quilra
