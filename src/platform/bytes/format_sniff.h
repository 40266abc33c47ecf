#pragma once

// What a file is, from its first bytes: one answer for every reader. Each test needs the
// whole signature; a shorter buffer is no such file.

#include <QByteArrayView>

namespace quilra::sniff {

bool isJpeg(QByteArrayView bytes);     // FF D8 FF
bool isPng(QByteArrayView bytes);      // the 8-byte PNG signature
bool isGif(QByteArrayView bytes);      // "GIF87a" or "GIF89a"
bool isWebp(QByteArrayView bytes);     // "RIFF", a length, "WEBP"
bool isIsoMedia(QByteArrayView bytes); // an "ftyp" box first (HEIF, AVIF, CR3, MP4)
bool isTiff(QByteArrayView bytes);     // "II*\0" or "MM\0*"
// A TIFF header or one of the camera variants of it: Olympus "IIRO"/"IIRS"/"MMOR",
// Panasonic "IIU\0".
bool isTiffVariant(QByteArrayView bytes);

// Looser tests for a reader that sets aside whatever may be one of these formats, a damaged
// signature included: 89 "PNG", and "GIF".
bool beginsLikePng(QByteArrayView bytes);
bool beginsLikeGif(QByteArrayView bytes);

} // namespace quilra::sniff
