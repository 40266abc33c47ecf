#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quilra {

enum class GalleryEntryKind { folder, image };

// One file or folder of a library listing. A folder carries only path, name and kind.
struct GalleryEntry {
    QString path;
    QString name;
    GalleryEntryKind kind = GalleryEntryKind::image;
    std::optional<std::int64_t> modifiedMs;
    std::optional<std::int64_t> takenMs;
    std::optional<QString> place;

    // The entry with what the EXIF data gave; values it did not give stay as they were.
    GalleryEntry enriched(std::optional<std::int64_t> taken, std::optional<QString> newPlace) const;

    bool operator==(const GalleryEntry&) const = default;
};

} // namespace quilra
