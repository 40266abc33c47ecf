#pragma once

#include "platform/exif/exif_source.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace quilra::exif {

// Where a file's TIFF-structured EXIF block lies: a range of the source, or bytes
// gathered from several pieces of it.
struct TiffLocation {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::optional<QByteArray> gathered;
};

// Finds the EXIF block of a JPEG (APP1 "Exif"), a TIFF or TIFF-like RAW file (the whole
// file), a PNG (eXIf), a WebP (EXIF chunk) or a HEIF/AVIF file (the "Exif" item).
std::optional<TiffLocation> locateTiff(ExifSource& source);

// True when the bytes begin a TIFF header the parser reads: "II*\0", "MM\0*", Olympus
// "IIRO"/"IIRS"/"MMOR" and Panasonic "IIU\0".
bool isTiffHeader(const QByteArray& head);

} // namespace quilra::exif
