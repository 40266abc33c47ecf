#include "features/library/image_service.h"
#include "features/library/tile_thumbnail.h"

#include "platform/fs/file_write.h"
#include "platform/image_cache/image_cache.h"
#include "support/environment.h"
#include "support/mpf_builder.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest/QTest>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <memory>

namespace quilra {
namespace {

using test::jpegWithMpfPreview;
using test::solidJpeg;

constexpr unsigned red = 0xD02020, green = 0x20C040, blue = 0x2040D0;

// The colour in the middle of a picture, to 0xRRGGBB, and whether it is near `rgb`.
bool shows(const QImage& image, unsigned rgb)
{
    if (image.isNull())
        return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor want = QColor::fromRgb(rgb);
    return std::abs(c.red() - want.red()) < 24 && std::abs(c.green() - want.green()) < 24
           && std::abs(c.blue() - want.blue()) < 24;
}

class TileThumbnailTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<DesktopThumbnails> cache
        = std::make_shared<DesktopThumbnails>(dir.file(QStringLiteral("cache/thumbnails")));

    // As in a new run: nothing decoded is kept in memory either, whatever an earlier test
    // left in the application's image cache.
    std::unique_ptr<ImageService> freshService()
    {
        ImageCache::shared().clear();
        auto service = std::make_unique<ImageService>(2);
        service->setThumbnailCache(cache);
        return service;
    }

    // The tile of `path` from `service` once it has arrived, and once the service stored
    // what it made.
    QImage tile(ImageService& service, const QString& path, int deviceWidth = 320)
    {
        QImage out;
        bool done = false;
        service.requestTile(path, 320, deviceWidth, nullptr, [&](const QImage& image) {
            out = image;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done && service.idle(); }, 20000));
        return out;
    }

    QString xlargeOf(const QString& path) const
    {
        return cache->folder(ThumbnailSize::xlarge) + QLatin1Char('/')
               + DesktopThumbnails::fileName(DesktopThumbnails::fileUri(path));
    }
    // A thumbnail of one colour put where another program would put it.
    void plant(ThumbnailSize size, const QString& path, const QSize& pixels, unsigned rgb)
    {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(rgb));
        const QByteArray png = DesktopThumbnails::encode(image, *ThumbnailSource::of(path));
        writeCacheFilePrivately(cache->folder(size), DesktopThumbnails::fileName(DesktopThumbnails::fileUri(path)), png);
    }
    QStringList everythingUnder(const QString& folder) const
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
};

TEST_F(TileThumbnailTest, AFirstVisitDecodesAndStoresTheNextOneReadsTheCache)
{
    const QString photo = dir.write(QStringLiteral("a.jpg"), solidJpeg(1500, 1000, red));
    auto first = freshService();
    const QImage decoded = tile(*first, photo);
    EXPECT_EQ(decoded.size(), QSize(320, 213));
    EXPECT_TRUE(shows(decoded, red));
    const std::optional<PixelImage> stored = cache->read(ThumbnailSize::xlarge, *ThumbnailSource::of(photo));
    ASSERT_TRUE(stored);
    EXPECT_EQ(QSize(stored->width(), stored->height()), QSize(512, 341));

    // A new run: the tile is the stored thumbnail (planted in another colour to tell).
    plant(ThumbnailSize::xlarge, photo, QSize(512, 341), green);
    auto second = freshService();
    const QImage cached = tile(*second, photo);
    EXPECT_EQ(cached.size(), QSize(320, 213));
    EXPECT_TRUE(shows(cached, green));
}

TEST_F(TileThumbnailTest, AStaleThumbnailIsIgnoredAndRewritten)
{
    const QString photo = dir.write(QStringLiteral("a.jpg"), solidJpeg(1500, 1000, red));
    plant(ThumbnailSize::xlarge, photo, QSize(512, 341), green);
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    f.close();
    auto service = freshService();
    EXPECT_TRUE(shows(tile(*service, photo), red));
    const std::optional<PixelImage> rewritten = cache->read(ThumbnailSize::xlarge, *ThumbnailSource::of(photo));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->data()[0], 0xD0);
}

TEST_F(TileThumbnailTest, ALargeThumbnailServesOnlyTilesOfAtMost256DevicePixels)
{
    const QString photo = dir.write(QStringLiteral("a.jpg"), solidJpeg(1500, 1000, red));
    plant(ThumbnailSize::large, photo, QSize(256, 171), blue);
    auto small = freshService();
    const QImage fromLarge = tile(*small, photo, 160);
    EXPECT_TRUE(shows(fromLarge, blue));
    EXPECT_EQ(fromLarge.width(), 256); // never enlarged
    EXPECT_TRUE(QFile::exists(xlargeOf(photo)) == false);

    auto sharp = freshService();
    EXPECT_TRUE(shows(tile(*sharp, photo, 320), red));
    EXPECT_TRUE(QFile::exists(xlargeOf(photo)));
}

TEST_F(TileThumbnailTest, AFileThatCannotBeShownIsRecordedAndNotTriedAgain)
{
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a photo", 18));
    auto service = freshService();
    EXPECT_TRUE(tile(*service, broken).isNull());
    EXPECT_TRUE(cache->hasFailure(*ThumbnailSource::of(broken)));

    // Recorded for a file that would decode: it is not tried while it stays as it is.
    const QString photo = dir.write(QStringLiteral("b.jpg"), solidJpeg(600, 400, red));
    ASSERT_TRUE(cache->writeFailure(*ThumbnailSource::of(photo)));
    auto again = freshService();
    EXPECT_TRUE(tile(*again, photo).isNull());
    EXPECT_FALSE(QFile::exists(xlargeOf(photo)));
}

TEST_F(TileThumbnailTest, AReadOnlyCacheStillGivesTilesAndWritesNothing)
{
    cache->setWriter([](const QString& folder, const QString&, const QByteArray&) {
        throw FileWriteError(QStringLiteral("write file"), folder, QStringLiteral("Read-only file system"));
    });
    const QString photo = dir.write(QStringLiteral("a.jpg"), solidJpeg(1500, 1000, red));
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("garbage"));
    auto service = freshService();
    EXPECT_TRUE(shows(tile(*service, photo), red));
    EXPECT_TRUE(tile(*service, broken).isNull());
    EXPECT_TRUE(everythingUnder(dir.file(QStringLiteral("cache"))).isEmpty());
}

TEST_F(TileThumbnailTest, RawTilesKeepTheirLoaderAndAlsoStoreTheThumbnail)
{
    const QString raw = dir.write(QStringLiteral("a.NEF"), QByteArray("raw file stand-in"));
    auto service = freshService();
    int loads = 0;
    service->setBytesLoader([&](QString, bool preview) -> QCoro::Task<std::optional<QByteArray>> {
        ++loads;
        EXPECT_TRUE(preview);
        co_return solidJpeg(1200, 800, blue);
    });
    EXPECT_TRUE(shows(tile(*service, raw), blue));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(QFile::exists(xlargeOf(raw)));
    auto next = freshService();
    next->setBytesLoader([&](QString, bool) -> QCoro::Task<std::optional<QByteArray>> {
        ++loads;
        co_return std::nullopt;
    });
    EXPECT_TRUE(shows(tile(*next, raw), blue));
    EXPECT_EQ(loads, 1);
}

struct PreviewCase {
    const char* name;
    QSize preview;
    qsizetype cut;
    unsigned shown;
};

TEST_F(TileThumbnailTest, AnMpfPreviewStandsInOnlyWhenItIsTheSamePicture)
{
    const QByteArray main = solidJpeg(1800, 1200, red);
    const PreviewCase cases[] = {
        {"a whole 3:2 preview", {600, 400}, 0, green},
        {"a preview of another aspect", {600, 450}, 0, red},
        {"a preview cut short", {600, 400}, 64, red},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = jpegWithMpfPreview(main, solidJpeg(c.preview.width(), c.preview.height(), green)).bytes;
        bytes.chop(c.cut);
        const QString path = dir.write(QStringLiteral("mpf.jpg"), bytes);
        const TileThumbnail made = tileFromFile(path, 320);
        EXPECT_TRUE(shows(made.tile, c.shown));
        EXPECT_EQ(made.tile.size(), QSize(320, 213));
        // Within the x-large box, at least a tile wide, of the photo's shape.
        EXPECT_LE(std::max(made.thumbnail.width(), made.thumbnail.height()), 512);
        EXPECT_GE(made.thumbnail.width(), 320);
        EXPECT_NEAR(double(made.thumbnail.width()) / made.thumbnail.height(), 1.5, 0.01);
    }
}

TEST_F(TileThumbnailTest, AnMpfPreviewTakesTheOrientationOfThePhoto)
{
    // Stored 600 × 400 in both, turned upright by the main image's EXIF orientation 6.
    const QByteArray bytes = jpegWithMpfPreview(solidJpeg(1800, 1200, red), solidJpeg(600, 400, green), 6).bytes;
    const TileThumbnail made = tileFromFile(dir.write(QStringLiteral("portrait.jpg"), bytes), 320);
    EXPECT_TRUE(shows(made.tile, green));
    EXPECT_EQ(made.tile.size(), QSize(320, 480));
    EXPECT_LE(made.thumbnail.height(), 512);
    EXPECT_NEAR(double(made.thumbnail.width()) / made.thumbnail.height(), 2.0 / 3.0, 0.01);
}

// A HEIC of `size` in `rgb` whose thumbnail (fitting `thumbBox`) is `thumbRgb`; empty when
// this machine has no HEVC encoder.
QByteArray heicWithThumbnail(QSize size, unsigned rgb, int thumbBox, unsigned thumbRgb)
{
    heif_encoder* encoder = nullptr;
    heif_context* context = heif_context_alloc();
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    auto makeImage = [](QSize s, unsigned colour) {
        heif_image* image = nullptr;
        heif_image_create(s.width(), s.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, s.width(), s.height(), 8);
        int stride = 0;
        uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < s.height(); ++y) {
            for (int x = 0; x < s.width(); ++x) {
                p[y * stride + x * 3] = uint8_t(colour >> 16);
                p[y * stride + x * 3 + 1] = uint8_t(colour >> 8);
                p[y * stride + x * 3 + 2] = uint8_t(colour);
            }
        }
        return image;
    };
    heif_image* primary = makeImage(size, rgb);
    heif_image* other = makeImage(size, thumbRgb);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, primary, encoder, nullptr, &handle);
    heif_image_handle* thumb = nullptr;
    heif_context_encode_thumbnail(context, other, handle, encoder, nullptr, thumbBox, &thumb);
    QByteArray out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &out);
    if (thumb)
        heif_image_handle_release(thumb);
    heif_image_handle_release(handle);
    heif_image_release(primary);
    heif_image_release(other);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

TEST_F(TileThumbnailTest, AHeicThumbnailServesTheTileWhenItIsWideEnough)
{
    const QByteArray wide = heicWithThumbnail(QSize(960, 640), red, 480, blue);
    if (wide.isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    const TileThumbnail fromThumb = tileFromFile(dir.write(QStringLiteral("wide.heic"), wide), 320);
    EXPECT_TRUE(shows(fromThumb.tile, blue));
    EXPECT_EQ(fromThumb.tile.size(), QSize(320, 213));

    const QByteArray narrow = heicWithThumbnail(QSize(960, 640), red, 240, blue);
    const TileThumbnail fromPhoto = tileFromFile(dir.write(QStringLiteral("narrow.heic"), narrow), 320);
    EXPECT_TRUE(shows(fromPhoto.tile, red));
}

} // namespace
} // namespace quilra
