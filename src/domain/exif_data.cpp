/*
 * Gives indexed access to ExifData's fields through a table of member pointers in ExifField order.
 * field() looks up the pointer by the enum's index, so callers can loop over allExifFields instead
 * of naming each member. isEmpty walks the same table.
 */
#include "domain/exif_data.h"

namespace quilra {

namespace {

// Member pointers in ExifField order.
using Member = std::optional<QString> ExifData::*;
// field() indexes this table by exifFieldIndex, so any two entries that are swapped would return
// each other's text.
constexpr std::array<Member, exifFieldCount> members = {
    &ExifData::camera,           &ExifData::lens,           &ExifData::shutter,
    &ExifData::aperture,         &ExifData::iso,            &ExifData::whiteBalance,
    &ExifData::focalLength,      &ExifData::focalLength35mm, &ExifData::maxAperture,
    &ExifData::subjectDistance,  &ExifData::flash,          &ExifData::exposureCompensation,
    &ExifData::metering,         &ExifData::exposureProgram, &ExifData::exposureMode,
    &ExifData::dateTime,         &ExifData::timeZone,       &ExifData::artist,
    &ExifData::copyright,        &ExifData::colorSpace,     &ExifData::software,
    &ExifData::gps,
};

} // namespace

// Stops at the first field that has a value.
bool ExifData::isEmpty() const
{
    for (Member m : members)
        if ((this->*m).has_value())
            return false;
    return true;
}

const std::optional<QString>& ExifData::field(ExifField f) const
{
    return this->*members[static_cast<std::size_t>(exifFieldIndex(f))];
}

// Returns a reference into this record, so a caller can set or clear the field through it.
std::optional<QString>& ExifData::field(ExifField f)
{
    return this->*members[static_cast<std::size_t>(exifFieldIndex(f))];
}

} // namespace quilra
