// Tiles and the viewer show photos with an embedded profile in their sRGB colours: a camera
// JPEG's MPF preview in its main image's profile, other photos in their own.

#include "features/library/image_service.h"
#include "features/library/tile_thumbnail.h"

#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/fs/file_write.h"
#include "support/colour_fixtures.h"
#include "support/mpf_builder.h"
#include "support/temp_dir.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace quilra {
namespace {

using namespace test;

PixelImage shown(const QImage& image)
{
    return fromQImage(image.convertToFormat(QImage::Format_RGBA8888));
}

PixelImage atWidth(const PixelImage& image, int width)
{
    const int height = std::max(1, int(std::lround(double(image.height()) * width / image.width())));
    return resizeLinear(image, width, height);
}

TEST(TileColour, MpfPreviewsTakeTheirMainImagesProfileAndOthersTheirOwn)
{
    TempDir dir;
    const QByteArray p3 = displayP3Profile();
    const PixelImage previewNumbers = srgbToProfile(smoothPicture(1920, 1280), p3);
    const QByteArray previewJpeg = encodeJpeg(previewNumbers, 95);
    const QByteArray adobe = adobeRgbProfile();
    const QByteArray mainJpeg = encodeJpeg(srgbToProfile(smoothPicture(2400, 1600), p3), 90);
    const QByteArray adobeMain = withJpegIcc(encodeJpeg(srgbToProfile(smoothPicture(2400, 1600), adobe), 90), adobe);
    const PixelImage previewTruth = profileToSrgb(decodedPicture(previewJpeg), p3);
    // What the viewer, which decodes the main image, shows: the sRGB picture.
    const PixelImage viewed = smoothPicture(480, 320);
    const struct {
        const char* name;
        QByteArray file;
        PixelImage truth;
    } cases[] = {
        {"preview without a profile", jpegWithMpfPreview(withJpegIcc(mainJpeg, p3), previewJpeg).bytes, previewTruth},
        {"preview with its own", jpegWithMpfPreview(adobeMain, withJpegIcc(previewJpeg, p3)).bytes, previewTruth},
        {"photo without a preview", withJpegIcc(previewJpeg, p3), previewTruth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("photo.jpg"));
        writeFileAtomically(path, c.file);
        const TileThumbnail tile = tileFromFile(path, 480);
        ASSERT_FALSE(tile.tile.isNull());
        const PixelImage want = atWidth(c.truth, 480);
        EXPECT_LT(meanChannelDifference(shown(tile.tile), want), 1.0);
        // The viewer's picture of the same file.
        EXPECT_LT(meanChannelDifference(shown(ImageService::decodeAtWidth(c.file, 480)), viewed), 1.5);
    }
    // The same preview taken as sRGB would be far off: the profile is what brings it near.
    const QString plain = dir.file(QStringLiteral("plain.jpg"));
    writeFileAtomically(plain, jpegWithMpfPreview(mainJpeg, previewJpeg).bytes);
    EXPECT_GT(meanChannelDifference(shown(tileFromFile(plain, 480).tile), atWidth(previewTruth, 480)), 3.0);
}

} // namespace
} // namespace quilra
