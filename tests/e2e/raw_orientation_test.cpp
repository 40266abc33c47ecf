// A portrait camera RAW file whose embedded JPEG carries no orientation of its own: the
// orientation in the RAW file's first IFD turns it in the gallery tile, the viewer, the
// editor, the export and the shutter screen's thumbnail alike; a JPEG that states its own
// is turned by that alone.
#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "features/library/viewable_image.h"
#include "features/shutter/shutter_views.h"
#include "features/workspace/workspace_controller.h"
#include "overlay/overlay_renderer.h"
#include "photo_paths_fixture.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/await.h"
#include "support/tiff_builder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace quilra::test {
namespace {

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// This returns names so that a failed EXPECT_EQ prints readable corners; the trailing return
// covers values outside the four enumerators.
const char* cornerName(Corner c)
{
    switch (c) {
    case Corner::topLeft: return "top left";
    case Corner::topRight: return "top right";
    case Corner::bottomLeft: return "bottom left";
    case Corner::bottomRight: return "bottom right";
    }
    return "";
}

// 600 × 400, grey, with a red square of a tenth of the width in its top-left corner.
QByteArray markedJpeg()
{
    PixelImage image(600, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // 60 is a tenth of the 600-pixel width, so the square stays 60 pixels wide in
            // whichever corner a rotation moves it to.
            const bool red = x < 60 && y < 60;
            p[0] = red ? 220 : 120, p[1] = red ? 20 : 120, p[2] = red ? 20 : 120, p[3] = 255;
        }
    return encodeJpeg(image, 95);
}

// This builds an EXIF block holding only an orientation, which jpegWithExif embeds for the cases
// where the JPEG states its own orientation.
QByteArray orientationExif(int orientation)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    // The orientation goes in as a single short under tag 274, the same tag that rawFile puts in
    // IFD0.
    ifd0->shorts(274, {std::uint16_t(orientation)});
    return b.build(ifd0);
}

// A NEF-like file: the orientation in IFD0, the JPEG in a sub-IFD.
QByteArray rawFile(int orientation, const QByteArray& jpeg)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto sub = b.ifd();
    sub->blob(513, 514, jpeg);
    // IFD0 carries the maker string, the orientation and a child link to the sub-IFD, and only the
    // sub-IFD holds the JPEG. Any upright result therefore depends on the orientation being read
    // from IFD0.
    ifd0->ascii(271, "Maker").shorts(274, {std::uint16_t(orientation)}).child(330, sub);
    return b.build(ifd0);
}

// The corner whose pixels are red, of a picture of any size.
std::optional<Corner> redCorner(const QImage& picture)
{
    // Converting to RGB32 makes pixel() return a comparable QRgb whatever format the decoder
    // produced.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Each corner is sampled at a single point, inset by a fortieth of each side (at least one
    // pixel). For 600 × 400 that gives dx = 15 and dy = 10, so the top-left sample (15, 10) lies
    // well inside the 60-pixel square.
    const int dx = std::max(1, w / 40), dy = std::max(1, h / 40);
    const std::pair<Corner, QPoint> corners[] = {
        {Corner::topLeft, {dx, dy}},
        {Corner::topRight, {w - 1 - dx, dy}},
        {Corner::bottomLeft, {dx, h - 1 - dy}},
        {Corner::bottomRight, {w - 1 - dx, h - 1 - dy}},
    };
    std::optional<Corner> found;
    for (const auto& [corner, at] : corners) {
        const QRgb c = image.pixel(at);
        // The thresholds sit between the square's 220/20 and the grey's 120, which leaves room for
        // JPEG error.
        if (qRed(c) > 170 && qGreen(c) < 80) {
            // Two red corners return nullopt, so expectUpright fails instead of picking one of
            // them.
            if (found)
                return std::nullopt; // more than one
            found = corner;
        }
    }
    return found;
}

struct Case {
    const char* what;
    int rawOrientation;
    std::optional<int> jpegOrientation; // the embedded JPEG's own
    bool portrait;
    Corner corner;
};

// The expected corners follow the EXIF rotations. For example, 6 turns the picture 90° clockwise,
// so the top-left square ends up top right and 600 × 400 becomes portrait. The last case shows
// that the JPEG's own 1 wins over the RAW's 6.
const Case cases[] = {
    {"orientation 1", 1, std::nullopt, false, Corner::topLeft},
    {"orientation 3", 3, std::nullopt, false, Corner::bottomRight},
    {"orientation 6", 6, std::nullopt, true, Corner::topRight},
    {"orientation 8", 8, std::nullopt, true, Corner::bottomLeft},
    {"the JPEG's own 6 as well", 6, 6, true, Corner::topRight},
    {"the JPEG's own 1", 6, 1, false, Corner::topLeft},
};

void expectUpright(const QImage& picture, const Case& k, const char* where)
{
    SCOPED_TRACE(where);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.height() > picture.width(), k.portrait) << picture.width() << " × " << picture.height();
    const std::optional<Corner> corner = redCorner(picture);
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(cornerName(*corner), cornerName(k.corner));
}

class RawOrientation : public PhotoPathsFixture {
protected:
    // The index gives every case its own file name, so no two cases share a path.
    QString write(const Case& k, int index)
    {
        QByteArray jpeg = markedJpeg();
        if (k.jpegOrientation)
            jpeg = jpegWithExif(jpeg, orientationExif(*k.jpegOrientation));
        return photos.write(QStringLiteral("DSC_%1.NEF").arg(index), rawFile(k.rawOrientation, jpeg));
    }

    // The widget is sized and shown so that it loads. The EXPECTs let a failed load still return
    // an image, which expectUpright then reports as null.
    QImage shown(const QString& path, ViewableImageOptions options)
    {
        ViewableImage image(path, options);
        image.resize(400, 400);
        image.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return image.state() != ViewableImage::State::pending; }, 10000));
        EXPECT_EQ(image.state(), ViewableImage::State::picture);
        return image.image();
    }
};

TEST_F(RawOrientation, EveryPathShowsTheEmbeddedJpegUpright)
{
    int index = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString path = write(k, index++);

        expectUpright(shown(path, ViewableImageOptions::tile()), k, "tile");
        expectUpright(shown(path, ViewableImageOptions::viewerCurrent()), k, "viewer");

        WorkspaceController workspace(*store);
        await(workspace.openPaths({path}, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.previewImage().isNull(); }, 10000));
        expectUpright(workspace.previewImage(), k, "editor");

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray source = file.readAll();
        AdjustConfig pixelStage;
        pixelStage.shadows = 0.3;
        for (const AdjustConfig& adjust : {AdjustConfig{}, pixelStage}) {
            // The overlay with no fields, the default crop, empty EXIF and the default watermark
            // leave the export as just the turned source. Its size is therefore 400 × 600 or 600 ×
            // 400.
            const QByteArray exported = OverlayRenderer::composeJpegNow(
                adjust, OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}}), CropConfig{}, ExifData{}, {},
                source, std::nullopt, WatermarkConfig{});
            const QImage picture = toQImage(decode(exported).value());
            EXPECT_EQ(picture.size(), k.portrait ? QSize(400, 600) : QSize(600, 400));
            expectUpright(picture, k, adjust.needsPixelOps() ? "export with the pixel stage" : "export");
        }

        // The thumbnail gets only a path and a file name. The picture it shows comes from the file
        // on disk.
        ShutterThumb thumb;
        ShutterCountResult result;
        result.path = path;
        result.fileName = QStringLiteral("DSC.NEF");
        thumb.showResult(result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return thumb.hasPicture(); }, 10000));
        expectUpright(thumb.picture(), k, "shutter thumbnail");
    }
}

} // namespace
} // namespace quilra::test
