#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quilra {

// The caption fields, in caption order. The value names are stored in the caption
// settings, so they never change.
enum class ExifField {
    camera,
    lens,
    shutter,
    aperture,
    iso,
    whiteBalance,
    focalLength,
    focalLength35mm,
    maxAperture,
    subjectDistance,
    flash,
    exposureCompensation,
    metering,
    exposureProgram,
    exposureMode,
    dateTime,
    timeZone,
    artist,
    copyright,
    colorSpace,
    software,
    gps,
};

constexpr int exifFieldCount = 22;

// Every field in order.
const std::array<ExifField, exifFieldCount>& allExifFields();

inline int exifFieldIndex(ExifField f)
{
    return static_cast<int>(f);
}

// The label shown to people ("35mm Equiv").
QString exifFieldLabel(ExifField f);
// The value name ("focalLength35mm").
QString exifFieldName(ExifField f);
// The field with this exact value name.
std::optional<ExifField> exifFieldFromName(const QString& name);

} // namespace quilra
