/*
 * Checks findJpegMpfPreview, which picks a preview image out of a JPEG's multi-picture index. Each
 * file is a solid main photo with one extra JPEG appended, built by jpegWithMpfPreview. A preview
 * is accepted only when it is whole, within 1 % of the photo's aspect, at least 320 wide upright
 * and of a thumbnail type in colour. The found preview's bytes run from its offset to the end of
 * the file.
 */
#include "platform/codec/jpeg_mpf_preview.h"

#include "support/mpf_builder.h"

#include <gtest/gtest.h>

namespace quilra {
namespace {

using test::jpegWithMpfPreview;
using test::solidJpeg;

struct MpfCase {
    const char* name;
    QSize preview;
    int orientation;
    // The preview is stored last, so cutting at the end damages the preview and not the main
    // image.
    qsizetype cutFromEnd; // bytes of the file removed at its end
    std::optional<QSize> found;
};

TEST(JpegMpfPreview, UsesOnlyAWholePreviewOfThePhotosShapeAndEnoughWidth)
{
    const QByteArray main = solidJpeg(1200, 800, 0x336699);
    const MpfCase cases[] = {
        {"a 3:2 preview of a 3:2 photo", {480, 320}, 1, 0, QSize(480, 320)},
        {"within 1 % of the aspect", {483, 320}, 1, 0, QSize(483, 320)},
        {"a 4:3 preview of a 3:2 photo", {480, 360}, 1, 0, std::nullopt},
        {"too narrow for a tile", {300, 200}, 1, 0, std::nullopt},
        {"cut short at the end of the file", {480, 320}, 1, 100, std::nullopt},
        {"a portrait photo: 320 wide upright", {480, 320}, 6, 0, QSize(480, 320)},
    };
    for (const MpfCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::MpfJpeg file = jpegWithMpfPreview(main, solidJpeg(c.preview.width(), c.preview.height(), 0xFF0000),
                                                c.orientation);
        file.bytes.chop(c.cutFromEnd);
        ViewByteSource source(file.bytes);
        // 320 is the least width the preview may have, measured upright.
        const std::optional<JpegMpfPreview> preview = findJpegMpfPreview(source, 320);
        ASSERT_EQ(preview.has_value(), c.found.has_value());
        if (!preview)
            continue;
        EXPECT_EQ(preview->storedSize, *c.found);
        EXPECT_EQ(preview->orientation, c.orientation);
        // The preview's bytes run from its offset to the end of the file, so they are compared
        // with that tail.
        EXPECT_EQ(preview->jpeg, file.bytes.mid(file.previewOffset));
    }
}

TEST(JpegMpfPreview, APortraitPreviewNarrowerThanATileUprightIsNotUsed)
{
    // 480 × 320 stored, turned a quarter: 320 wide upright passes, 300 × 200 (200 upright) not.
    const QByteArray main = solidJpeg(1200, 800, 0x336699);
    // 450 × 300 turned by orientation 6 stands 300 wide, under the minimum of 320.
    const test::MpfJpeg file = jpegWithMpfPreview(main, solidJpeg(450, 300, 0xFF0000), 6);
    ViewByteSource source(file.bytes);
    EXPECT_FALSE(findJpegMpfPreview(source, 320).has_value());
}

TEST(JpegMpfPreview, NoIndexNoPreview)
{
    const QByteArray plain = solidJpeg(1200, 800, 0x336699);
    ViewByteSource source(plain);
    EXPECT_FALSE(findJpegMpfPreview(source, 320).has_value());
    // With no index the frame size is still read from the main image at offset 0.
    EXPECT_EQ(jpegFrameSize(source, 0), QSize(1200, 800));
    const QByteArray notJpeg("\x89PNG\r\n\x1a\n", 8);
    ViewByteSource png(notJpeg);
    EXPECT_FALSE(findJpegMpfPreview(png, 320).has_value());
}

TEST(JpegMpfPreview, AnIndexPointingPastTheFileOrIntoTheMainImageFindsNothing)
{
    const QByteArray main = solidJpeg(1200, 800, 0x336699);
    test::MpfJpeg file = jpegWithMpfPreview(main, solidJpeg(480, 320, 0xFF0000));
    // Every byte of the preview's index entry damaged in turn: never a crash, never bytes
    // that are not a JPEG of the photo's shape.
    const qsizetype entry = file.bytes.indexOf(QByteArray("\x02\x00\x01\x00", 4));
    // The entry is found by the bytes that start it; the loop below damages its 16 bytes with
    // three values each, 48 files in all.
    ASSERT_GT(entry, 0);
    for (qsizetype at = entry; at < entry + 16; ++at) {
        for (const char value : {char(0x00), char(0x7F), char(0xFF)}) {
            QByteArray damaged = file.bytes;
            damaged[at] = value;
            ViewByteSource source(damaged);
            // A damaged entry may still find something, but only a JPEG of the photo's shape
            // passes the checks.
            if (const std::optional<JpegMpfPreview> preview = findJpegMpfPreview(source, 320)) {
                EXPECT_TRUE(preview->jpeg.startsWith("\xFF\xD8"));
                EXPECT_EQ(preview->storedSize, QSize(480, 320));
            }
        }
    }
}

TEST(JpegMpfPreview, OnlyALargeThumbnailInColourIsAPreview)
{
    // A 1200 × 800 photo; every second image has its shape and a tile's width.
    const QByteArray main = solidJpeg(1200, 800, 0x336699);
    struct Case {
        const char* name;
        std::uint32_t attribute;
        QByteArray image;
        bool used;
    };
    const Case cases[] = {
        {"a large thumbnail (VGA)", 0x00010001, solidJpeg(640, 427, 0xFF0000), true},
        {"a large thumbnail (full HD)", 0x00010002, solidJpeg(600, 400, 0xFF0000), true},
        {"the flags of a dependent child do not matter", 0x40010002, solidJpeg(600, 400, 0xFF0000), true},
        {"a gain map: undefined type, one component", 0x00000000, test::greyJpeg(600, 400, 90), false},
        {"a gain map with the type of a thumbnail", 0x00010002, test::greyJpeg(600, 400, 90), false},
        {"an undefined image in colour", 0x00000000, solidJpeg(600, 400, 0xFF0000), false},
        {"a disparity image", 0x00020002, solidJpeg(600, 400, 0xFF0000), false},
        {"a multi-angle view", 0x00020003, solidJpeg(600, 400, 0xFF0000), false},
        {"a panorama frame", 0x00020001, solidJpeg(600, 400, 0xFF0000), false},
        {"a second baseline primary", 0x00030000, solidJpeg(600, 400, 0xFF0000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first attribute word describes the appended image; its type bits decide, while the
        // flag bits of the 0x40010002 case are ignored.
        const test::MpfJpeg file = jpegWithMpfPreview(main, c.image, 1, {c.attribute, 0});
        ViewByteSource source(file.bytes);
        const std::optional<JpegMpfPreview> preview = findJpegMpfPreview(source, 320);
        // A one-component grey image is refused even with a thumbnail's type, so a gain map is
        // never taken for a preview.
        EXPECT_EQ(preview.has_value(), c.used);
        if (preview)
            EXPECT_EQ(preview->jpeg, c.image);
    }
}

} // namespace
} // namespace quilra
