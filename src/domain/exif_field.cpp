/*
 * Gives the stored name and the display label of each ExifField from one table, which is indexed
 * by the enum's integer value. allExifFields builds the ordered list once. Lookup by name scans
 * the same table in enum order, so names and labels always come from the same row.
 */
#include "domain/exif_field.h"

namespace quilra {

namespace {

struct FieldInfo {
    const char* name;
    const char* label;
};

// The rows must follow the enum's declaration order: focalLength35mm, at index 7, gives the label
// "35mm Equiv".
constexpr FieldInfo fields[exifFieldCount] = {
    {"camera", "Camera"},
    {"lens", "Lens"},
    {"shutter", "Shutter"},
    {"aperture", "Aperture"},
    {"iso", "ISO"},
    {"whiteBalance", "White Balance"},
    {"focalLength", "Focal Length"},
    {"focalLength35mm", "35mm Equiv"},
    {"maxAperture", "Max Aperture"},
    {"subjectDistance", "Subject Dist"},
    {"flash", "Flash"},
    {"exposureCompensation", "Exp Comp"},
    {"metering", "Metering"},
    {"exposureProgram", "Exp. Program"},
    {"exposureMode", "Exp. Mode"},
    {"dateTime", "Date & Time"},
    {"timeZone", "Timezone"},
    {"artist", "Artist"},
    {"copyright", "Copyright"},
    {"colorSpace", "Color Space"},
    {"software", "Software"},
    {"gps", "GPS"},
};

} // namespace

// Built on the first call, from the casts of 0..count-1.
const std::array<ExifField, exifFieldCount>& allExifFields()
{
    static const std::array<ExifField, exifFieldCount> all = [] {
        std::array<ExifField, exifFieldCount> a{};
        for (int i = 0; i < exifFieldCount; ++i)
            a[static_cast<std::size_t>(i)] = static_cast<ExifField>(i);
        return a;
    }();
    return all;
}

QString exifFieldLabel(ExifField f)
{
    return QString::fromLatin1(fields[exifFieldIndex(f)].label);
}

QString exifFieldName(ExifField f)
{
    return QString::fromLatin1(fields[exifFieldIndex(f)].name);
}

// The comparison is exact and case-sensitive; "ISO" matches nothing, because the stored name is
// "iso".
std::optional<ExifField> exifFieldFromName(const QString& name)
{
    for (int i = 0; i < exifFieldCount; ++i)
        if (name == QLatin1String(fields[i].name))
            return static_cast<ExifField>(i);
    return std::nullopt;
}

} // namespace quilra
