/*
 * Checks when decodeHeif takes a file's embedded thumbnail instead of its photo. Each file is a
 * solid red photo with a solid blue thumbnail, so the red channel of the centre pixel tells which
 * was decoded. The thumbnail is used only when asked for and only when it has the photo's shape,
 * whatever its size, and photoSize reports the photo's size in every case.
 */
#include "platform/codec/heif_decode.h"

#include "support/environment.h"
#include "support/heic_builder.h"

#include <gtest/gtest.h>

using namespace quilra;

namespace {

// The red channels are 0xD0 and 0x20; the tolerance of 24 leaves room for lossy coding.
constexpr unsigned photoRgb = 0xD02020, thumbnailRgb = 0x2040D0;

unsigned redOf(const PixelImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2)[0];
}

TEST(HeifThumbnail, AThumbnailOfThePhotosShapeIsTakenWhateverItsSize)
{
    if (!test::canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    struct Case {
        const char* name;
        QSize thumbnailPicture; // reduced by libheif to fit 96
        bool prefer;
        bool used;
        QSize decoded;
    };
    const QSize photo(960, 640);
    const Case cases[] = {
        {"a small thumbnail of the photo's shape", photo, true, true, QSize(96, 64)},
        {"the same, not asked for", photo, false, false, photo},
        {"a thumbnail of another shape", QSize(640, 640), true, false, photo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray heic = test::solidHeic(photo, photoRgb, 96, thumbnailRgb, c.thumbnailPicture);
        ASSERT_FALSE(heic.isEmpty());
        HeifDecodeOptions options;
        options.preferThumbnail = c.prefer;
        // Starts at the opposite of the expected value, so a pass shows that decodeHeif wrote the
        // flag.
        bool used = !c.used;
        QSize photoSize;
        options.usedThumbnail = &used;
        options.photoSize = &photoSize;
        const PixelImage image = decodeHeif(heic, options).value();
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(QSize(image.width(), image.height()), c.decoded);
        EXPECT_NEAR(redOf(image), c.used ? 0x20 : 0xD0, 24);
        EXPECT_EQ(photoSize, photo);
    }
}

} // namespace
