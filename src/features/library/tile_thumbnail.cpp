#include "features/library/tile_thumbnail.h"

#include "features/library/gallery_tile_painter.h"
#include "features/library/image_service.h"
#include "features/library/viewable_image_paint.h"
#include "platform/bytes/format_sniff.h"
#include "platform/codec/area_reduce.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_mpf_preview.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/fs/file_byte_source.h"
#include "platform/fs/file_read.h"

#include <cmath>

namespace quilra {

namespace {

constexpr int xlargeEdge = int(ThumbnailSize::xlarge);
constexpr int largeEdge = int(ThumbnailSize::large);

QSize atMostWide(QSize size, int width)
{
    if (width <= 0 || size.width() <= width)
        return size;
    return {width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))};
}

// Averaged over the area each pixel covers, so that fine detail does not alias into the
// thumbnail; serially, since tiles are decoded side by side on the service's workers already.
PixelImage resizedTo(const PixelImage& image, QSize size)
{
    return reduceByArea(image, size.width(), size.height());
}

QImage displayable(const PixelImage& image, bool opaque)
{
    return toQImage(image).convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

// The tile and the x-large thumbnail, both from one decoded picture. x-large/ holds
// pictures of 512 on their long side, or of the photo's own size when it is smaller: a
// smaller decode of a larger photo (a small preview) makes the tile only.
TileThumbnail fromDecoded(const PixelImage& image, int width, bool opaque, bool wholePhoto)
{
    TileThumbnail out;
    const QSize size(image.width(), image.height());
    const QSize tile = atMostWide(size, width);
    if (std::max(size.width(), size.height()) < xlargeEdge && !wholePhoto) {
        out.tile = displayable(resizedTo(image, tile), opaque);
        return out;
    }
    // Both from the picture itself, in one pass down its rows.
    const std::vector<PixelImage> reduced = reduceByArea(image, {reducedSize(size, xlargeEdge), tile});
    out.thumbnail = displayable(reduced[0], opaque);
    out.tile = displayable(reduced[1], opaque);
    return out;
}

// Large enough for the x-large thumbnail and for the tile.
QSize neededFor(QSize upright, int width)
{
    const QSize box = reducedSize(upright, xlargeEdge);
    const QSize tile = atMostWide(upright, width);
    return box.width() >= tile.width() ? box : tile;
}

// The tile of a picture the codecs read, HEIF aside: a JPEG decoded at the smallest DCT
// scale that still gives the x-large thumbnail and the tile, another at full size. `whole`:
// the picture is the photo itself, whose x-large thumbnail is kept even when it is smaller
// than the x-large size. `from` stays none for bytes of no format the codecs read.
TileThumbnail tileOfPicture(const QByteArray& bytes, int width, bool whole)
{
    TileThumbnail out;
    if (sniffImageFormat(bytes) == ImageFormat::jpeg) {
        bool fullSize = false;
        const PixelImage image = decodeJpeg(bytes, exifOrientation(bytes), [width, &fullSize](QSize upright) {
            const QSize needed = neededFor(upright, width);
            fullSize = needed == upright;
            return fullSize ? QSize() : needed;
        });
        out = fromDecoded(image, width, true, whole && fullSize);
    } else if (std::optional<PixelImage> image = decode(bytes); image && !image->isNull()) {
        out = fromDecoded(*image, width, false, whole);
    } else {
        return out;
    }
    out.from = whole ? TileSource::photo : TileSource::preview;
    return out;
}

// A camera JPEG's preview: the tile decoded at its size now, the x-large thumbnail (when
// the preview is large enough for one) decoded when it is stored. Both only from a preview
// that decodes whole. `mainColour`: what its colours are converted with where it states none
// itself.
TileThumbnail tileOfPreview(const JpegMpfPreview& preview, int width, const ColourStatement& mainColour)
{
    TileThumbnail out;
    const PixelImage image = decodeWholeJpeg(
        preview.jpeg, preview.orientation,
        [width](QSize upright) {
            const QSize wanted = atMostWide(upright, width);
            return wanted == upright ? QSize() : wanted;
        },
        mainColour);
    const QSize size(image.width(), image.height());
    out.tile = displayable(resizedTo(image, atMostWide(size, width)), true);
    out.from = TileSource::preview;
    if (std::max(preview.storedSize.width(), preview.storedSize.height()) >= xlargeEdge) {
        out.thumbnailLater = [jpeg = preview.jpeg, orientation = preview.orientation, mainColour] {
            try {
                const PixelImage boxed = decodeWholeJpeg(
                    jpeg, orientation,
                    [](QSize upright) {
                        const QSize wanted = reducedSize(upright, xlargeEdge);
                        return wanted == upright ? QSize() : wanted;
                    },
                    mainColour);
                return displayable(resizedTo(boxed, reducedSize(QSize(boxed.width(), boxed.height()), xlargeEdge)), true);
            } catch (const std::exception&) {
                return QImage();
            }
        };
    }
    return out;
}

// The preview, and in `mainColour` what its main image states of its colours.
std::optional<JpegMpfPreview> mpfPreview(const QString& path, ColourStatement& mainColour)
{
    try {
        FileByteSource source(path);
        std::optional<JpegMpfPreview> preview = findJpegMpfPreview(source, minPreviewWidth);
        if (preview)
            mainColour = jpegColour(source);
        return preview;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// True when `picture` is at least thumbnailCoverage of `need` on both sides.
bool covers(QSize picture, QSizeF need)
{
    constexpr double slack = 1e-9;
    return picture.width() >= (thumbnailCoverage - slack) * need.width()
        && picture.height() >= (thumbnailCoverage - slack) * need.height();
}

// The x-large thumbnail of a HEIF photo, decoded whole; null when it does not decode.
QImage heifPhotoThumbnail(const QString& path)
{
    try {
        if (!isRegularFile(path))
            return {};
        const std::optional<PixelImage> image = decodeHeif(readWholeFile(path));
        if (!image || image->isNull())
            return {};
        return displayable(resizedTo(*image, reducedSize(QSize(image->width(), image->height()), xlargeEdge)), false);
    } catch (const std::exception&) {
        return {};
    }
}

// A HEIF file's tile: from its own thumbnail when one is wanted (`box`) and there is one,
// else from the photo; none when neither decodes. Throws what the decoder throws.
std::optional<TileThumbnail> tileOfHeif(const QString& path, const QByteArray& bytes, int width, std::optional<QSize> box)
{
    bool fromThumbnail = false;
    QSize photo;
    HeifDecodeOptions options;
    options.preferThumbnail = box.has_value();
    options.usedThumbnail = &fromThumbnail;
    options.photoSize = &photo;
    const std::optional<PixelImage> image = decodeHeif(bytes, options);
    if (!image || image->isNull())
        return std::nullopt;
    const QSize size(image->width(), image->height());
    // A thumbnail no smaller than the photo it stands for is as good as the photo.
    const bool smaller = fromThumbnail && (photo.width() > size.width() || photo.height() > size.height());
    TileThumbnail out = fromDecoded(*image, width, false, !smaller);
    out.from = fromThumbnail ? TileSource::thumbnail : TileSource::photo;
    if (!smaller)
        return out;
    out.standIn = !covers(size, tileNeed(size, *box, width));
    // x-large/ holds the photo at 512, which a smaller thumbnail cannot give; a stand-in
    // leaves it to the photo's decode that replaces it.
    if (out.thumbnail.isNull() && !out.standIn)
        out.thumbnailLater = [path] { return heifPhotoThumbnail(path); };
    return out;
}

} // namespace

const char* tileSourceName(TileSource source)
{
    switch (source) {
    case TileSource::none:
        return "none";
    case TileSource::cache:
        return "cache";
    case TileSource::preview:
        return "preview";
    case TileSource::thumbnail:
        return "thumbnail";
    case TileSource::photo:
        return "photo";
    case TileSource::undecodable:
        return "undecodable";
    case TileSource::unreadable:
        return "unreadable";
    }
    return "none";
}

TileThumbnail tileFromDesktopCache(const DesktopThumbnails& cache, const QString& path, int width, int deviceWidth)
{
    TileThumbnail out;
    out.source = ThumbnailSource::of(path);
    if (!out.source)
        return out;
    std::optional<PixelImage> image = cache.read(ThumbnailSize::xlarge, *out.source);
    if (!image && deviceWidth <= largeEdge)
        image = cache.read(ThumbnailSize::large, *out.source);
    if (image) {
        out.fromCache = true;
        out.from = TileSource::cache;
        out.tile = displayable(resizedTo(*image, atMostWide(QSize(image->width(), image->height()), width)), false);
        return out;
    }
    out.undecodable = out.fromCache = cache.hasFailure(*out.source);
    if (out.undecodable)
        out.from = TileSource::undecodable;
    return out;
}

// tileFromFile and tileFromPhoto: `box` none when nothing may stand in for the photo.
static TileThumbnail tileOf(const QString& path, int width, std::optional<QSize> box)
{
    TileThumbnail out;
    try {
        if (!isRegularFile(path)) {
            out.from = TileSource::unreadable;
            return out;
        }
        // A camera JPEG's own preview, found by reading its headers only.
        ColourStatement mainColour;
        if (std::optional<JpegMpfPreview> preview = box ? mpfPreview(path, mainColour) : std::nullopt) {
            try {
                return tileOfPreview(*preview, width, mainColour);
            } catch (const std::exception&) {
                // A damaged or partial preview: the photo itself may still decode.
            }
        }
        const QByteArray bytes = readWholeFile(path);
        if (isHeifImage(bytes)) {
            if (std::optional<TileThumbnail> heif = tileOfHeif(path, bytes, width, box))
                return *heif;
        } else {
            out = tileOfPicture(bytes, width, true);
            if (out.from != TileSource::none)
                return out;
        }
        out.undecodable = true;
        out.from = TileSource::undecodable;
    } catch (const FileError&) {
        // Unreadable now (permissions, a vanished file): not a fault of the picture.
        out = {};
        out.from = TileSource::unreadable;
        return out;
    } catch (const std::exception&) {
        out = {};
        out.undecodable = true;
        out.from = TileSource::undecodable;
    }
    return out;
}

QSizeF tileNeed(QSize picture, QSize box, int width)
{
    if (picture.isEmpty() || box.width() <= 0)
        return {};
    QSizeF need = box.height() > 0
        ? fittedPictureRect(QSizeF(picture), QRectF(QPointF(0, 0), QSizeF(box)), tilePicture.fit).size()
        : QSizeF(box.width(), double(picture.height()) * box.width() / picture.width());
    if (width > 0 && need.width() > width)
        need = QSizeF(width, need.height() * width / need.width());
    return need;
}

TileThumbnail tileFromFile(const QString& path, int width, QSize box)
{
    return tileOf(path, width, box.width() > 0 ? box : QSize(width, 0));
}

TileThumbnail tileFromPhoto(const QString& path, int width)
{
    return tileOf(path, width, std::nullopt);
}

TileThumbnail tileFromBytes(const QByteArray& bytes, int width)
{
    TileThumbnail out;
    try {
        // A preview smaller than the x-large size makes the tile only.
        out = tileOfPicture(bytes, width, false);
    } catch (const std::exception&) {
        out = {};
    }
    if (out.from == TileSource::none) {
        out.undecodable = true;
        out.from = TileSource::undecodable;
    }
    return out;
}

} // namespace quilra
