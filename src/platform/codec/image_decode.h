#pragma once

// Decoding encoded photos into PixelImages. Formats are recognised by content: JPEG
// (libjpeg-turbo), PNG (libpng), GIF, WebP and TIFF (Qt's readers) and the HEIF family
// (libheif). Anything else, including TIFF-structured camera RAW files, is not recognised, so
// that callers can pass the bytes on unchanged. Every path turns the photo upright (the EXIF
// orientation, a HEIF file's own transformations) and gives 8-bit RGBA.

#include "platform/codec/codec_error.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

#include <functional>
#include <optional>

namespace quilra {

enum class ImageFormat { unknown, jpeg, png, gif, webp, tiff, heif };

// Images whose stored size exceeds this many pixels are refused before any allocation.
constexpr long long decodePixelBudget = 200'000'000;
// The memory one decode may hold at once (the reader's image and the final RGBA image),
// checked before any allocation: 16-bit and other wide images need more than their
// pixel count suggests.
constexpr long long decodeByteBudget = 1'200'000'000;

ImageFormat sniffImageFormat(const QByteArray& bytes);

// The full-size upright image; none when the bytes are of no recognised format. Throws
// CodecError for damaged data or a size over the pixel budget.
std::optional<PixelImage> decode(const QByteArray& bytes);

// As decode, then reduced by reducedSize(…, maxEdge) (resize.h). A JPEG may be decoded at a
// reduced DCT scale on the way, never below the reduced size. `fullSize` receives the
// upright size of the stored image.
std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, QSize* fullSize = nullptr);

// Work on bands of rows of an image: rows [begin, end) of `image`.
using RowWork = std::function<void(PixelImage& image, int begin, int end)>;

// decodeReduced(bytes, maxEdge) with `work` done on the result's rows as they are ready, for
// work that treats each pixel on its own: each row once, on the kernel pool or this thread,
// all of it done when this returns. A JPEG's rows are reduced and worked on while the
// decoder goes on (where it is stored turned, they are worked on once it is decoded and
// reduced); another format's once it is decoded.
std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, const RowWork& work);

} // namespace quilra
