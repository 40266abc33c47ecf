// A JPEG cut short by an interrupted copy from a card: the gallery tile, the viewer, the
// editor and the export show what it holds, at the photo's size.
#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "features/library/viewable_image.h"
#include "features/workspace/workspace_controller.h"
#include "overlay/overlay_renderer.h"
#include "photo_paths_fixture.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "support/await.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quilra::test {
namespace {

// 640 × 480 of noise, so that its rows take about the same bytes each.
QByteArray noisyJpeg()
{
    PixelImage image(640, 480);
    // A fixed seed and a linear congruential step make the same noise, and so the same file, on
    // every run.
    std::uint32_t seed = 99;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // Only the top byte of each step is kept, because the high bits of this generator
                // vary the most.
                p[c] = std::uint8_t(seed >> 24);
            }
            p[3] = 255;
        }
    return encodeJpeg(image, 90);
}

using TruncatedJpeg = PhotoPathsFixture;

TEST_F(TruncatedJpeg, EveryPathShowsWhatTheFileHolds)
{
    const QByteArray whole = noisyJpeg();
    // Keeping the first half of the bytes keeps the header and roughly the upper half of the rows,
    // since the noise makes each row cost about the same.
    const QByteArray cut = whole.left(whole.size() / 2);
    const QString path = photos.write(QStringLiteral("IMG_0001.JPG"), cut);

    for (const ViewableImageOptions& options : {ViewableImageOptions::tile(), ViewableImageOptions::viewerCurrent()}) {
        ViewableImage image(path, options);
        image.resize(400, 300);
        image.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return image.state() != ViewableImage::State::pending; }, 10000));
        EXPECT_EQ(image.state(), ViewableImage::State::picture);
        // Tiles and the viewer may scale the picture, so only the 4:3 ratio is checked. For
        // example, 400 × 300 gives 1200 on both sides.
        EXPECT_EQ(image.image().width() * 3, image.image().height() * 4);
    }

    WorkspaceController workspace(*store);
    await(workspace.openPaths({path}, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.previewImage().isNull(); }, 10000));
    // The editor preview keeps the full 640 × 480 even though only part of the rows are in the
    // file.
    EXPECT_EQ(workspace.previewImage().size(), QSize(640, 480));
    EXPECT_FALSE(workspace.error().has_value());

    AdjustConfig pixelStage;
    pixelStage.shadows = 0.3;
    for (const AdjustConfig& adjust : {AdjustConfig{}, pixelStage}) {
        // The export is fed the cut bytes directly, with and without the pixel stage, and must
        // still come out at the photo's full size.
        const QByteArray exported = OverlayRenderer::composeJpegNow(
            adjust, OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}}), CropConfig{}, ExifData{}, {}, cut,
            std::nullopt, WatermarkConfig{});
        const PixelImage picture = decode(exported).value();
        EXPECT_EQ(picture.width(), 640);
        EXPECT_EQ(picture.height(), 480);
    }
}

} // namespace
} // namespace quilra::test
