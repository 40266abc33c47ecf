#pragma once

// Colour-managed pictures for tests and benchmarks: profiles made with Little CMS, pictures
// turned from sRGB into a profile's numbers, files that embed the profile, and independent
// floating-point conversions to compare the decoders against.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace quilra::test {

// ICC profiles as files carry them.
QByteArray displayP3Profile();
QByteArray adobeRgbProfile();
QByteArray srgbProfile(); // lcms's own sRGB (version 4, parametric curves)
QByteArray tabulatedSrgbProfile(); // sRGB as version 2 profiles store it: 1,024-entry curves
QByteArray gamma22Profile(); // sRGB primaries with a plain 2.2 gamma: not sRGB
QByteArray gammaProfile(double gamma); // sRGB primaries with a plain gamma
QByteArray greyProfile(); // a grey profile with a plain 2.2 gamma
QByteArray greyProfile(double gamma); // "Gray Gamma 1.8" and the like
QByteArray greySrgbProfile(); // a grey profile with sRGB's curve
QByteArray cmykProfile(); // a table-based CMYK profile (A2B0 only)
// A CMYK profile of a coarse table (five points an ink) into XYZ, as PostScript's CMYK is
// described: Little CMS's 8-bit transform of it strays far from its own exact one near black.
QByteArray coarseCmykProfile();
// An RGB display profile of version 2 whose colours are in tables alone: A2B0 and B2A0, each
// a grid of 33³ 16-bit entries (about 430 KB in all), for sRGB's primaries with a gamma of 2.2.
QByteArray tableRgbProfile();
// `icc` with the 16-bit value at `nth` of 64 places in its A2B0 table changed by `delta`:
// another profile, as a camera maker's or a print shop's differ from one another.
QByteArray profileVariant(const QByteArray& icc, int nth, int delta);
// `icc` grown to `bytes` by a private tag that lcms never reads.
QByteArray paddedProfile(const QByteArray& icc, qsizetype bytes);

// A picture of smooth gradients over the inner sRGB gamut (no channel near 0 or 255, where
// a round trip through a wider gamut's 8-bit numbers loses most), opaque.
PixelImage smoothPicture(int width, int height);

// The picture's sRGB colours as the numbers of `icc` (floating point, rounded), alpha kept.
PixelImage srgbToProfile(const PixelImage& srgb, const QByteArray& icc);
// The numbers of `icc` as sRGB, converted in floating point with no optimisation, by the
// intent the decoders use (the profile's perceptual table, else relative colorimetric
// with black-point compensation). Alpha kept.
PixelImage profileToSrgb(const PixelImage& pixels, const QByteArray& icc);
// CMYK samples (ink amounts, 0 none, 255 full; 4 a pixel) as sRGB, likewise; opaque.
PixelImage cmykToSrgb(const std::vector<std::uint8_t>& cmyk, int width, int height, const QByteArray& icc);
PixelImage cmykToSrgb(const PixelImage& inks, const QByteArray& icc);
// Grey levels (in red) as sRGB through a grey profile, likewise; alpha kept.
PixelImage greyToSrgb(const PixelImage& levels, const QByteArray& icc);

// `jpeg` with `icc` inserted after its start-of-image marker in `chunks` APP2 segments.
QByteArray withJpegIcc(const QByteArray& jpeg, const QByteArray& icc, int chunks = 1);
// `jpeg` with the APP2 segments numbered `numbers`, in that order, of `icc` cut into `total`.
QByteArray withJpegIccChunks(const QByteArray& jpeg, const QByteArray& icc, int total, const std::vector<int>& numbers);
// `png` with an iCCP chunk after its header chunk.
QByteArray withPngIcc(const QByteArray& png, const QByteArray& icc);
// A CMYK JPEG as Adobe's writers store it (an Adobe segment, inks inverted), quality 100.
QByteArray cmykJpeg(const std::vector<std::uint8_t>& cmyk, int width, int height);

// The decoded picture; throws for bytes of no picture.
PixelImage decodedPicture(const QByteArray& bytes);

// The mean over the red, green and blue channels of |a − b|, in levels.
double meanChannelDifference(const PixelImage& a, const PixelImage& b);
// The largest difference of any channel, alpha included, between two images of the same
// size; throws std::invalid_argument for images of different sizes.
int maxChannelDifference(const PixelImage& a, const PixelImage& b);

} // namespace quilra::test
