#pragma once

// Files of every format the decoders read, in every colour model the format holds, with or
// without an embedded profile: the pictures the colour decision is tested on. Pixels of a
// model are held four bytes a pixel as the decoders hand them on: grey levels in red, green
// and blue alike; CMYK ink amounts (0 none, 255 full) in the four bytes.

#include "platform/codec/colour_profile.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace quilra::test {

enum class StillFormat { jpeg, png, webp, tiff, heif };
const char* formatName(StillFormat format);
const char* modelName(PixelModel model);

// A grey wedge with the levels 32, 64, 128, 192 and 240 among others, opaque.
PixelImage greyPicture(int width, int height);
// Ink amounts that cover the cube of the four inks in steps, patches of pure cyan and of
// half black among them.
PixelImage cmykPicture(int width, int height);
// `image` with alpha that runs from 0 to 255 over it.
PixelImage withAlphaRamp(const PixelImage& image);

// `pixels` of `model` as a file of `format` embedding `icc` (none when empty): JPEG at
// quality 100 (libjpeg for grey and CMYK), lossless WebP, uncompressed TIFF, HEIC at
// quality 100. Empty when the format cannot hold the model (or no HEVC encoder is there).
QByteArray colourFile(StillFormat format, PixelModel model, const PixelImage& pixels, const QByteArray& icc);

// A TIFF written by libtiff from 8-bit samples, `samples` a pixel (contiguous, pixel after
// pixel, row after row): `photometric` and `extraSamples` as TIFF codes them.
struct TiffPicture {
    int width = 1;
    int height = 1;
    int samples = 3;
    int photometric = 2; // 1 black is zero, 2 RGB, 5 separated (CMYK)
    std::vector<std::uint16_t> extraSamples; // 1 associated alpha, 2 unassociated
    std::vector<std::uint8_t> data;
    int compression = 1; // 1 none, 5 LZW, 8 deflate
    bool planar = false; // each sample in a plane of its own
    int tileSize = 0; // tiles of this size (a multiple of 16); strips when 0
    int rowsPerStrip = 0; // 0: libtiff's choice
    QByteArray icc;
};
QByteArray libtiffFile(const TiffPicture& picture);
// The four-byte pixels of `image` (its first `samples` bytes each) as a TiffPicture's data.
std::vector<std::uint8_t> tiffSamples(const PixelImage& image, int samples);
// The ink amounts `inks` as a CMYK TiffPicture, strips of libtiff's choice, with an alpha
// sample of `extraSample` (0 none, 1 associated: the inks multiplied by it, 2 unassociated)
// that runs from 0 in the first row to 255 in the last.
TiffPicture cmykTiffPicture(const PixelImage& inks, int extraSample);
std::uint8_t cmykTiffAlpha(int y, int height);

// A HEIC (libheif's HEVC encoder, quality 100) of `image`, with its alpha when `alpha`, and
// `icc` as its profile. With `thumbnail`, a thumbnail of that picture, a little smaller, goes
// with it, stating no colours of its own (libheif writes none for a thumbnail it scales).
// Empty without an HEVC encoder.
QByteArray heifFile(const PixelImage& image, bool alpha, const QByteArray& icc, const PixelImage* thumbnail = nullptr);

// The CMYK samples libjpeg decodes a CMYK JPEG into, as ink amounts (Adobe's inverted
// storage undone).
PixelImage jpegCmykSamples(const QByteArray& jpeg);

} // namespace quilra::test
