#pragma once

#include "domain/library_models.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace quilra {

// The orders of the gallery, in the order of the sort menu.
enum class GallerySortMode { name, date, place };

// The file-type filters of the gallery, in the order of the filter menu.
enum class GalleryFileFilter { all, jpeg, raw, heic, tiff, png, webp };

const std::array<GallerySortMode, 3>& allGallerySortModes();
const std::array<GalleryFileFilter, 7>& allGalleryFileFilters();

// "Name", "Date", "Place".
QString gallerySortModeLabel(GallerySortMode mode);
// The sort menu's item text ("Date (newest first)").
QString gallerySortModeMenuText(GallerySortMode mode);
// "All types", "JPEG", "RAW", …
QString galleryFileFilterLabel(GalleryFileFilter filter);

// Whether the filter accepts a file: `all` accepts every path, any other filter only paths
// whose extension it lists.
bool matchesPath(GalleryFileFilter filter, const QString& path);

// The pure rules of the gallery: filtering, the sort orders with their tie-breaks, and
// EXIF date texts.
class GalleryView {
public:
    // The entries the filter accepts, sorted in the given order; the input is not changed.
    static QList<GalleryEntry> apply(GalleryFileFilter filter, const QList<GalleryEntry>& entries, GallerySortMode mode);

    // Negative when a sorts before b, positive when after, 0 when they tie.
    static int compare(const GalleryEntry& a, const GalleryEntry& b, GallerySortMode mode);

    // The filter that lists the path's extension; none for any other extension.
    static std::optional<GalleryFileFilter> filterForPath(const QString& path);

    // `all`, then every other filter that one of the entries maps to, in menu order.
    static QList<GalleryFileFilter> availableFilters(const QList<GalleryEntry>& entries);

    // The moment of an EXIF date-time text ("2024:05:01 14:22:10", taken as local time) in
    // milliseconds since the epoch; none when the text holds no such date or it is before 1970.
    static std::optional<std::int64_t> parseExifDateMs(const std::optional<QString>& text);

private:
    // The sort key of a place: the trimmed place lower-cased; U+FFFF for none or a blank one.
    static QString _placeKey(const GalleryEntry& entry);
    // The lower-cased names compared by code units.
    static int _byName(const GalleryEntry& a, const GalleryEntry& b);
};

} // namespace quilra
