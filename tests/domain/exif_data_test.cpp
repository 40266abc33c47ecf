#include "domain/exif_data.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(ExifField, TwentyTwoFieldsWithNamesAndLabelsInCaptionOrder)
{
    ASSERT_EQ(allExifFields().size(), 22u);
    EXPECT_EQ(exifFieldName(ExifField::camera), "camera");
    EXPECT_EQ(exifFieldLabel(ExifField::focalLength35mm), "35mm Equiv");
    EXPECT_EQ(exifFieldLabel(ExifField::dateTime), "Date & Time");
    EXPECT_EQ(exifFieldIndex(ExifField::gps), 21);
    for (ExifField f : allExifFields())
        EXPECT_EQ(exifFieldFromName(exifFieldName(f)), f);
    EXPECT_FALSE(exifFieldFromName("Camera").has_value());
}

TEST(ExifData, EmptyOnlyWhenEveryFieldIsNone)
{
    ExifData d;
    EXPECT_TRUE(d.isEmpty());
    d.field(ExifField::software) = QString();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(d.software, QString());
    d = {};
    d.gps = "N 1";
    EXPECT_EQ(d.field(ExifField::gps), QString("N 1"));
    EXPECT_FALSE(d.isEmpty());
}
