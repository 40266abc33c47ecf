#pragma once

// Decoding encoded photos into PixelImages. Formats are recognised by content: JPEG
// (libjpeg-turbo), PNG (libpng), GIF, WebP and TIFF (Qt's readers; CMYK TIFFs libtiff) and the
// HEIF family (libheif). Anything else, including TIFF-structured camera RAW files, is not recognised, so
// that callers can pass the bytes on unchanged. Every path turns the photo upright (the EXIF
// orientation, a HEIF file's own transformations) and gives 8-bit RGBA in sRGB, converted
// from the picture's embedded colour profile (colour_profile_read.h) where it states another.

#include "platform/async/row_wave.h"
#include "platform/codec/codec_error.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace quilra {

class SrgbConversion;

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

// Work on bands of rows that turns them into sRGB itself: `colour`, where given, converts
// them, and the work runs it on each pixel before anything else it does (pixel by pixel in
// place, alpha kept: CMYK inks are never left to it).
using ConvertingRowWork = std::function<void(PixelImage& image, int begin, int end, const SrgbConversion* colour)>;

// decodeReduced(bytes, maxEdge, work) for such work, which then does what the decoder would
// otherwise do to the rows it hands on: the same pixels.
std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, const ConvertingRowWork& work);

// The stored size of a JPEG that needs no turning (it states no EXIF orientation, or 1);
// none for any other bytes.
std::optional<QSize> uprightJpegSize(const QByteArray& bytes);

// What works on a picture being decoded: the stages of a RowWave over its rows, and what
// stops any work beyond them that still reads the image (a reader of the rows the last stage
// finished), for a decoding that fails: it is called before the image goes.
struct PictureStages {
    std::vector<RowStage> stages;
    std::function<void()> stop;
};
// Made once the picture's full-size `image` is there, before its first rows are in; the
// stages may keep `image`. `colour` is what turns the rows into sRGB where the stages are to
// do that themselves (decodeJpegInStages), as a ConvertingRowWork does; otherwise null.
using StagesFor = std::function<PictureStages(PixelImage& image, const SrgbConversion* colour)>;

// A JPEG that uprightJpegSize takes, decoded at full size, with the stages going down its
// rows as the decoder finishes them: a RowWave that keeps at most `window` rows between the
// decoder and its last stage. With `stagesConvert` the stages turn the rows into sRGB
// themselves (CMYK inks excepted); otherwise they get them in sRGB. Throws CodecError for
// damaged data, or what making the stages or a band threw, once nothing works on the
// picture any more; std::invalid_argument for bytes that uprightJpegSize does not take.
PixelImage decodeJpegInStages(const QByteArray& bytes, const StagesFor& stages, int window, bool stagesConvert = false);

} // namespace quilra
