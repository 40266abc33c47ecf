#pragma once

// The common form of a thumbnail PNG (8-bit RGB or RGBA, not interlaced, no colour chunks),
// decoded with libdeflate, which inflates two to three times faster than zlib: a tile from
// the cache is mostly inflating. Its texts are read here too.

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace quilra {

// The pixels decodePng gives for a PNG of that form no wider or higher than `maxEdge`; none
// for any other PNG, damaged ones included (decodePng then decides).
std::optional<PixelImage> decodeThumbnailPng(const QByteArray& png, int maxEdge);

// The texts of the keys the desktop's cache reads (Thumb::URI, Thumb::MTime, Thumb::Size,
// Software) from the text chunks (tEXt, zTXt, uncompressed iTXt) of a PNG, by key; other keys
// are not inflated. None for a PNG that is no valid thumbnail: one such text longer than a URI
// of the longest path, more text chunks or chunks in all than thumbnails have.
std::optional<QHash<QString, QString>> thumbnailTexts(const QByteArray& png);

} // namespace quilra
