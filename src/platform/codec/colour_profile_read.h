#pragma once

// Where a photo says what its pixels' colours mean: the embedded ICC profile of each
// format, read with bounded reads, and the DCF option of cameras that state Adobe RGB in
// their EXIF instead.

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/byte_source.h"
#include "platform/codec/colour_profile.h"

#include <QByteArray>

#include <optional>

namespace quilra {

// The ICC profile carried in the JPEG's APP2 "ICC_PROFILE" chunks, put together by their
// sequence numbers in whatever order they stand: none when there is none, when a chunk is
// missing, repeated or numbered beyond the count, or when the chunks add up to more than
// maxColourProfileBytes.
std::optional<QByteArray> jpegIccProfile(ByteSource& source);
// A PNG's iCCP profile, inflated; none when there is none, when the file states sRGB
// (an sRGB chunk outranks a profile) or when it does not inflate within the cap.
std::optional<QByteArray> pngIccProfile(QByteArrayView png);
// The ICCP chunk of an extended WebP.
std::optional<QByteArray> webpIccProfile(QByteArrayView webp);
// Tag 34675 of a TIFF's first IFD.
std::optional<QByteArray> tiffIccProfile(QByteArrayView tiff);

// True when the TIFF of an EXIF block states the DCF option file's Adobe RGB: ColorSpace
// uncalibrated (65535) or 2 with the interoperability index "R03".
bool exifStatesAdobeRgb(const ByteReader& tiff);

// What a JPEG states of its colours: its ICC profile, then the Adobe RGB its EXIF states.
ColourStatement jpegColour(ByteSource& source);
ColourStatement jpegColour(QByteArrayView jpeg);
// The model of the pixels libjpeg decodes the JPEG into, by its frame's components: none
// when it has no frame header or an unusual number of components.
std::optional<PixelModel> jpegPixelModel(ByteSource& source);
// True when the JPEG states a profile of use for its pixels (sRGB among them), or the Adobe
// RGB option.
bool jpegStatesColour(QByteArrayView jpeg);

// The model of the pixels the still-image decoders give a PNG, a WebP or a TIFF (Qt's reader)
// by its header: none for other bytes and for pictures those decoders turn into RGB by rules
// of their own (CMYK and Lab TIFFs).
std::optional<PixelModel> stillImagePixelModel(QByteArrayView bytes);
// The ICC profile a PNG, WebP or TIFF carries, as stated.
ColourStatement stillImageColourStatement(QByteArrayView bytes);
// The conversion of a PNG's, WebP's or TIFF's decoded pixels into sRGB, decided for its
// profile and its pixels' model; null for every other format, for sRGB and for pictures that
// state no profile of use for their pixels.
SrgbConversionPtr stillImageColour(const QByteArray& bytes);

} // namespace quilra
