#pragma once

// How a gallery tile gets its picture, blocking (run on the image service's pool): the
// desktop's thumbnail cache first, then a preview the file carries (an MPF image in a
// camera JPEG, a HEIF file's own thumbnail), then the whole file decoded at a reduced DCT
// scale. What was decoded is returned with the x-large thumbnail to store for next time.
// A HEIF thumbnail smaller than the tile needs on screen stands in until the photo itself
// is decoded.

#include "platform/image_cache/desktop_thumbnails.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace quilra {

// Where a tile's picture came from.
enum class TileSource {
    none, // nothing made yet
    cache, // the desktop's thumbnail cache
    preview, // a preview the file carries (an MPF image, a RAW file's JPEG, a host rendering)
    thumbnail, // a HEIF file's own thumbnail item
    photo, // the photo itself, decoded
    undecodable, // the file was read and cannot be shown
    unreadable, // the file could not be read (gone, not a regular file, refused)
};

const char* tileSourceName(TileSource source);

struct TileThumbnail {
    QImage tile; // `width` wide at most, null when none
    QImage thumbnail; // for x-large/, null when nothing is to be stored
    // Makes the x-large thumbnail later, off the screen's path, where `thumbnail` is null
    // (a preview decoded at the tile's size only); it may give a null image.
    std::function<QImage()> thumbnailLater;
    std::optional<ThumbnailSource> source; // the file as the cache names it
    TileSource from = TileSource::none;
    bool fromCache = false;
    // The file was read and cannot be shown: worth a fail/ entry.
    bool undecodable = false;
    // Smaller than the tile needs: tileFromPhoto gives the sharper tile (and the x-large
    // thumbnail with it), and nothing is to be stored from this one.
    bool standIn = false;
};

// Smallest width an embedded preview must have to stand in for the file.
inline constexpr int minPreviewWidth = 320;

// The tile from the cache alone: x-large, else large when the tile's device width is at
// most 256. `tile` null and `undecodable` true when this program recorded the file as one
// it cannot thumbnail; `fromCache` false when the cache has nothing for it.
TileThumbnail tileFromDesktopCache(const DesktopThumbnails& cache, const QString& path, int width, int deviceWidth);

// The least share of what a tile needs on screen that a HEIF file's own thumbnail must
// cover to be the tile (it is then scaled up smoothly when drawn).
inline constexpr double thumbnailCoverage = 0.9;

// The size a picture of `picture`'s shape is drawn at in a tile whose picture fills `box`
// device pixels as the gallery fits it, but at most `width` wide, as tiles are made. A box
// of no height asks for a picture as wide as the box.
QSizeF tileNeed(QSize picture, QSize box, int width);

// The tile of a file the toolkit's codecs read (JPEG, PNG, WebP, GIF, HEIF), for a picture
// filling `box` device pixels (none: a box `width` wide). A HEIF file's own thumbnail is the
// tile when it covers thumbnailCoverage of what the box needs, and else a `standIn`.
TileThumbnail tileFromFile(const QString& path, int width, QSize box = {});

// The tile of the photo itself, decoded: nothing the file carries stands in for it.
TileThumbnail tileFromPhoto(const QString& path, int width);

// The tile of displayable bytes another loader made (a RAW preview, a TIFF rendering).
TileThumbnail tileFromBytes(const QByteArray& bytes, int width);

} // namespace quilra
