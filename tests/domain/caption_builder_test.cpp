/*
 * Tests how CaptionBuilder turns EXIF fields into caption text. The sample record mixes filled,
 * whitespace-only, null and never-set fields, so each case shows which values are dropped.
 * fieldParts is checked for its ordering, its optional labels and the fields it skips. overlayText
 * is checked for placing trimmed notes on their own first line above the parts joined with spaced
 * bars.
 */
#include "domain/caption_builder.h"

#include "data/qt_printers.h"

#include <gtest/gtest.h>

namespace quilra {
namespace {

// Only camera and shutter hold non-blank values. Lens is a single space, aperture a null string
// and iso is never set. The date keeps its surrounding spaces, and the expected output keeps them
// too, so parts are not trimmed.
ExifData sampleExif()
{
    ExifData exif;
    exif.camera = QStringLiteral("Nikon Z 6");
    exif.lens = QStringLiteral(" ");
    exif.shutter = QStringLiteral("1/250 s");
    exif.aperture = QString();
    exif.dateTime = QStringLiteral(" 2024-05-01 10:00 ");
    return exif;
}

OverlayConfig withFields(std::vector<ExifField> fields, bool labels = true)
{
    // Starts from the default config and overrides only the enabled list and the label flag
    // through copyWith's designated-initializer changes.
    return OverlayConfig{}.copyWith({.enabled = std::move(fields), .showLabels = labels});
}

struct PartsCase {
    const char* what;
    std::vector<ExifField> enabled;
    bool labels;
    QStringList expected;
};

TEST(CaptionBuilderTest, FieldPartsFollowFieldOrderAndSkipBlanks)
{
    // Expected parts follow the fixed field order (camera, then shutter, then date) whatever order
    // the enabled list uses. A label is joined to its value with a colon and a space.
    const std::vector<PartsCase> cases = {
        {"enabled order does not matter", {ExifField::dateTime, ExifField::camera}, true,
         {QStringLiteral("Camera: Nikon Z 6"), QStringLiteral("Date & Time:  2024-05-01 10:00 ")}},
        {"blank, empty and absent values are skipped",
         {ExifField::iso, ExifField::aperture, ExifField::lens, ExifField::shutter}, true,
         {QStringLiteral("Shutter: 1/250 s")}},
        {"without labels the value stands alone", {ExifField::shutter, ExifField::camera}, false,
         {QStringLiteral("Nikon Z 6"), QStringLiteral("1/250 s")}},
        {"no fields enabled", {}, true, {}},
    };
    for (const PartsCase& c : cases)
        EXPECT_EQ(CaptionBuilder::fieldParts(sampleExif(), withFields(c.enabled, c.labels)), c.expected) << c.what;
}

TEST(CaptionBuilderTest, OverlayTextPutsTrimmedNotesOnTheFirstLine)
{
    const OverlayConfig two = withFields({ExifField::shutter, ExifField::camera});
    const OverlayConfig none = withFields({});
    struct Case {
        const char* what;
        OverlayConfig config;
        QString notes;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"notes alone are trimmed", none, QStringLiteral("  \tMorning walk \n"), QStringLiteral("Morning walk")},
        {"notes then the joined parts", two, QStringLiteral(" Morning walk "),
         QStringLiteral("Morning walk\nCamera: Nikon Z 6  |  Shutter: 1/250 s")},
        {"blank notes give the parts alone", two, QStringLiteral("   "),
         QStringLiteral("Camera: Nikon Z 6  |  Shutter: 1/250 s")},
        {"nothing at all", none, QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionBuilder::overlayText(c.config, sampleExif(), c.notes), c.expected) << c.what;
}

} // namespace
} // namespace quilra
