#pragma once

// HEIC, HEIF and AVIF stills through libheif. The file's own transformations (rotation,
// mirroring, clean-aperture crop) are applied, which is how these files store their
// orientation, so the image comes out upright like every other decoded photo.

#include "platform/codec/codec_error.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace quilra {

// True when the bytes are a HEIF-family file (libheif may still lack its codec).
bool isHeifImage(const QByteArray& bytes);

struct HeifDecodeOptions {
    // Decode the primary image's thumbnail instead when the file has one that decodes, has
    // the primary image's aspect (within 1 %) and fits decodePixelBudget (a grid or overlay
    // thumbnail by the canvas it declares), whatever its size: the caller judges whether it
    // is enough, from its size and `photoSize`.
    bool preferThumbnail = false;
    // When given, set to whether the picture is that thumbnail.
    bool* usedThumbnail = nullptr;
    // When given, set to the primary image's upright size as the file states it.
    QSize* photoSize = nullptr;
};

// The primary image, upright, as 8-bit RGBA; none when the bytes are not HEIF. Throws
// CodecError for damaged data and for a size over decodePixelBudget, checked before
// decoding against the largest canvas libheif would paint (tile grids and overlays
// declare theirs apart from the size the file reports).
std::optional<PixelImage> decodeHeif(const QByteArray& bytes, const HeifDecodeOptions& options = {});

} // namespace quilra
