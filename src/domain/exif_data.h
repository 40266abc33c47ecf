#pragma once

#include "domain/exif_field.h"

#include <QString>

#include <array>
#include <optional>

namespace quilra {

// The display texts of one photo's EXIF values, one per ExifField; none where the photo
// does not carry the value. Built only by the EXIF reader.
struct ExifData {
    std::optional<QString> camera;
    std::optional<QString> lens;
    std::optional<QString> shutter;
    std::optional<QString> aperture;
    std::optional<QString> iso;
    std::optional<QString> whiteBalance;
    std::optional<QString> focalLength;
    std::optional<QString> focalLength35mm;
    std::optional<QString> maxAperture;
    std::optional<QString> subjectDistance;
    std::optional<QString> flash;
    std::optional<QString> exposureCompensation;
    std::optional<QString> metering;
    std::optional<QString> exposureProgram;
    std::optional<QString> exposureMode;
    std::optional<QString> dateTime;
    std::optional<QString> timeZone;
    std::optional<QString> artist;
    std::optional<QString> copyright;
    std::optional<QString> colorSpace;
    std::optional<QString> software;
    std::optional<QString> gps;

    // True exactly when every field is none; a field holding "" counts as present.
    bool isEmpty() const;

    const std::optional<QString>& field(ExifField f) const;
    std::optional<QString>& field(ExifField f);

    bool operator==(const ExifData&) const = default;
};

} // namespace quilra
