/*
 * Copies the entry, then overwrites the taken time and the place only where the EXIF read supplied
 * a value.
 */
#include "domain/library_models.h"

namespace quilra {

GalleryEntry GalleryEntry::enriched(std::optional<std::int64_t> taken, std::optional<QString> newPlace) const
{
    GalleryEntry out = *this;
    if (taken)
        out.takenMs = taken;
    if (newPlace)
        out.place = std::move(newPlace);
    return out;
}

} // namespace quilra
