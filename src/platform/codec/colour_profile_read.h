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

// The ICC profile carried in the JPEG's APP2 "ICC_PROFILE" chunks: none when there is none,
// when a chunk is missing, repeated or out of order, or when the chunks add up to more than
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

// What a JPEG's pixels are converted with: its ICC profile, else the Adobe RGB its EXIF
// states. None when the JPEG states neither (or a profile that cannot be used); a null
// conversion when it states sRGB.
std::optional<SrgbConversionPtr> jpegColour(ByteSource& source);
std::optional<SrgbConversionPtr> jpegColour(QByteArrayView jpeg);

// The conversion of a PNG's, WebP's or TIFF's pixels into sRGB; null for every other format,
// for sRGB and for pictures that state no usable profile.
SrgbConversionPtr stillImageColour(const QByteArray& bytes);

} // namespace quilra
