#pragma once

// The common form of a thumbnail PNG (8-bit RGB or RGBA, not interlaced, no colour chunks),
// decoded with libdeflate, which inflates two to three times faster than zlib: a tile from
// the cache is mostly inflating. Its text chunks are inflated with it too.

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace quilra {

// The pixels decodePng gives for a PNG of that form no wider or higher than `maxEdge`; none
// for any other PNG, damaged ones included (decodePng then decides).
std::optional<PixelImage> decodeThumbnailPng(const QByteArray& png, int maxEdge);

// A zlib stream inflated; none when it is damaged or inflates to more than `limit` bytes,
// told once the limit is reached.
std::optional<QByteArray> inflatedAtMost(QByteArrayView zlibStream, qsizetype limit);

} // namespace quilra
