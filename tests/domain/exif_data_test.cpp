/*
 * Tests the EXIF field table and the optional fields of ExifData. The first test fixes the count
 * of 22 and each field's index, name and label against a table in caption order. It also checks
 * exact-name lookup and that a capitalised name is rejected. The second test shows that isEmpty
 * tests presence, not content: one field set to an empty string already makes the record
 * non-empty.
 */
#include "domain/exif_data.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(ExifField, TwentyTwoFieldsWithNamesAndLabelsInCaptionOrder)
{
    ASSERT_EQ(allExifFields().size(), 22u);
    EXPECT_EQ(exifFieldName(ExifField::camera), QStringLiteral("camera"));
    EXPECT_EQ(exifFieldLabel(ExifField::focalLength35mm), QStringLiteral("35mm Equiv"));
    EXPECT_EQ(exifFieldLabel(ExifField::dateTime), QStringLiteral("Date & Time"));
    EXPECT_EQ(exifFieldIndex(ExifField::gps), 21);
    for (ExifField f : allExifFields())
        EXPECT_EQ(exifFieldFromName(exifFieldName(f)), f);
    // Lookup matches names exactly, so the label-like "Camera" is not found.
    EXPECT_FALSE(exifFieldFromName(QStringLiteral("Camera")).has_value());

    const char* const namesAndLabels[][2] = {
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
    ASSERT_EQ(std::size(namesAndLabels), allExifFields().size());
    for (std::size_t i = 0; i < std::size(namesAndLabels); ++i) {
        const ExifField f = allExifFields()[i];
        EXPECT_EQ(exifFieldIndex(f), int(i));
        EXPECT_EQ(exifFieldName(f), QString::fromLatin1(namesAndLabels[i][0])) << i;
        EXPECT_EQ(exifFieldLabel(f), QString::fromLatin1(namesAndLabels[i][1])) << i;
    }
}

TEST(ExifData, EmptyOnlyWhenEveryFieldIsNone)
{
    ExifData d;
    EXPECT_TRUE(d.isEmpty());
    // field returns a writable reference to the matching member, so assigning through it sets
    // software. An empty but present string counts as data.
    d.field(ExifField::software) = QString();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(d.software, QString());
    // Resetting to a default record clears every field before gps, the last index, is tested
    // alone.
    d = {};
    d.gps = QStringLiteral("N 1");
    EXPECT_EQ(d.field(ExifField::gps), QStringLiteral("N 1"));
    EXPECT_FALSE(d.isEmpty());
}
