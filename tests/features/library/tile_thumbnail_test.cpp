#include "domain/resource_budgets.h"
#include "features/library/image_service.h"
#include "features/library/tile_thumbnail.h"

#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/fs/file_write.h"
#include "platform/image_cache/image_cache.h"
#include "support/area_reference.h"
#include "support/colour_fixtures.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/heic_builder.h"
#include "support/heif_crafting.h"
#include "support/mpf_builder.h"
#include "support/peak_memory.h"
#include "support/png_builder.h"
#include "support/qt_encode.h"
#include "support/temp_dir.h"
#include "support/tile_colour.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quilra {
namespace {

using test::jpegWithMpfPreview;
using test::shows;
using test::solidJpeg;

constexpr unsigned red = 0xD02020, green = 0x20C040, blue = 0x2040D0;

QSize atWidth(QSize size, int width)
{
    return size.width() <= width ? size : QSize(width, int(std::lround(double(size.height()) * width / size.width())));
}

// The x-large thumbnail a tile's decode leaves to store, made now where it is made later.
QImage thumbnailOf(const TileThumbnail& made)
{
    return made.thumbnail.isNull() && made.thumbnailLater ? made.thumbnailLater() : made.thumbnail;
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

    // The tile of `path` from `service` for a picture filling `box` device pixels, once its
    // last picture has arrived and the service stored what it made.
    QImage tile(ImageService& service, const QString& path, QSize box = QSize(320, 320))
    {
        QImage out;
        bool done = false;
        service.requestTile(path, 320, box, nullptr, [&](const QImage& image, bool final) {
            out = image;
            done = final;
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
    const QImage fromLarge = tile(*small, photo, QSize(160, 160));
    EXPECT_TRUE(shows(fromLarge, blue));
    EXPECT_EQ(fromLarge.width(), 256); // never enlarged
    EXPECT_TRUE(QFile::exists(xlargeOf(photo)) == false);

    auto sharp = freshService();
    EXPECT_TRUE(shows(tile(*sharp, photo, QSize(320, 320)), red));
    EXPECT_TRUE(QFile::exists(xlargeOf(photo)));
}

TEST_F(TileThumbnailTest, AFileThatCannotBeShownIsRecordedAndNotTriedAgain)
{
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a photo"));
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
        const QImage thumbnail = thumbnailOf(made);
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 512);
        EXPECT_GE(thumbnail.width(), 320);
        EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(), 1.5, 0.01);
    }
}

TEST_F(TileThumbnailTest, AnMpfPreviewTakesTheOrientationOfThePhoto)
{
    // Stored 600 × 400 in both, turned upright by the main image's EXIF orientation 6.
    const QByteArray bytes = jpegWithMpfPreview(solidJpeg(1800, 1200, red), solidJpeg(600, 400, green), 6).bytes;
    const TileThumbnail made = tileFromFile(dir.write(QStringLiteral("portrait.jpg"), bytes), 320);
    EXPECT_TRUE(shows(made.tile, green));
    EXPECT_EQ(made.tile.size(), QSize(320, 480));
    const QImage thumbnail = thumbnailOf(made);
    EXPECT_LE(thumbnail.height(), 512);
    EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(), 2.0 / 3.0, 0.01);
}

// The colour of a picture near its bottom edge, where a preview cut short turns grey.
bool showsAtTheBottom(const QImage& image, unsigned rgb)
{
    return !image.isNull() && shows(image.copy(0, image.height() - 4, image.width(), 4), rgb);
}

TEST_F(TileThumbnailTest, OnlyAWholeColourPreviewIsATileOrAThumbnail)
{
    struct Case {
        const char* name;
        QByteArray second;
        test::MpfEntry entry;
        unsigned shown;
    };
    const QByteArray preview = solidJpeg(600, 400, green);
    const Case cases[] = {
        {"a whole preview", preview, {}, green},
        {"a gain map", test::greyJpeg(450, 300, 100), {0x00000000, 0}, red},
        {"a disparity image", preview, {0x00020002, 0}, red},
        {"an index shorter than the preview", preview, {0x00010002, -(preview.size() / 2)}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("phone.jpg"),
                                       jpegWithMpfPreview(solidJpeg(1800, 1200, red), c.second, 1, c.entry).bytes);
        const TileThumbnail made = tileFromFile(path, 320);
        EXPECT_TRUE(shows(made.tile, c.shown));
        EXPECT_TRUE(showsAtTheBottom(made.tile, c.shown));
        EXPECT_TRUE(showsAtTheBottom(thumbnailOf(made), c.shown));
        EXPECT_EQ(thumbnailOf(made).size(), QSize(512, 341));

        // What the service stores for the file manager is that picture too.
        QFile::remove(xlargeOf(path));
        auto service = freshService();
        EXPECT_TRUE(shows(tile(*service, path), c.shown));
        const std::optional<PixelImage> stored = cache->read(ThumbnailSize::xlarge, *ThumbnailSource::of(path));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(showsAtTheBottom(toQImage(*stored), c.shown));
    }
}

TEST_F(TileThumbnailTest, XLargeHoldsOnlyThumbnailsOf512OrThePhotosOwnSize)
{
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<QSize> stored;
    };
    const QByteArray big = solidJpeg(1800, 1200, red);
    const Case cases[] = {
        {"a preview of 512 and more", jpegWithMpfPreview(big, solidJpeg(768, 512, green)).bytes, QSize(512, 341)},
        {"a preview narrower than 512", jpegWithMpfPreview(big, solidJpeg(480, 320, green)).bytes, std::nullopt},
        {"a photo of 1800", big, QSize(512, 341)},
        {"a photo smaller than 512", solidJpeg(400, 300, red), QSize(400, 300)},
        {"a PNG smaller than 512", [] {
             QImage image(300, 200, QImage::Format_RGB32);
             image.fill(Qt::red);
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             image.save(&buffer, "png");
             return png;
         }(), QSize(300, 200)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("photo%1.%2").arg(++n).arg(c.file.startsWith("\x89PNG") ? QStringLiteral("png") : QStringLiteral("jpg")),
                                       c.file);
        auto service = freshService();
        EXPECT_FALSE(tile(*service, path).isNull());
        const std::optional<PixelImage> stored = cache->read(ThumbnailSize::xlarge, *ThumbnailSource::of(path));
        EXPECT_EQ(stored.has_value(), c.stored.has_value());
        if (stored && c.stored)
            EXPECT_EQ(QSize(stored->width(), stored->height()), *c.stored);
    }
}

TEST_F(TileThumbnailTest, AnOversizedCachedThumbnailIsIgnoredAndRewritten)
{
    const QString photo = dir.write(QStringLiteral("a.jpg"), solidJpeg(1500, 1000, red));
    const ThumbnailSource source = *ThumbnailSource::of(photo);
    // Valid keys on 12000 × 12000 pixels, as another program might leave.
    const QByteArray huge = test::buildSolidPng(12000, 12000, green, {{"Thumb::URI", source.uri.toLatin1()},
                                                                       {"Thumb::MTime", QByteArray::number(qlonglong(source.mtime))}});
    writeCacheFilePrivately(cache->folder(ThumbnailSize::xlarge), DesktopThumbnails::fileName(source.uri), huge);
    const test::PeakMemory peak;
    auto service = freshService();
    const QImage shown = tile(*service, photo);
    if (peak.measurable())
        EXPECT_LT(peak.growth(), 64LL << 20);
    EXPECT_TRUE(shows(shown, red));
    const std::optional<PixelImage> rewritten = cache->read(ThumbnailSize::xlarge, source);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(QSize(rewritten->width(), rewritten->height()), QSize(512, 341));
}

TEST_F(TileThumbnailTest, AHeicWhoseThumbnailGridIsOverTheBudgetShowsItsPrimary)
{
    QUILRA_REQUIRE_FIXTURE(fixture, QStringLiteral("heif/IMG_5195.HEIC"));
    QFile f(fixture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray hostile = test::withGridThumbnail(f.readAll(), 20000, 20000);
    const QString path = dir.write(QStringLiteral("grid.heic"), hostile);
    const test::PeakMemory peak;
    const TileThumbnail made = tileFromFile(path, 320);
    if (peak.measurable())
        EXPECT_LT(peak.growth(), 64LL << 20);
    EXPECT_FALSE(made.undecodable);
    EXPECT_EQ(made.tile.size(), QSize(320, 320));
    EXPECT_EQ(made.thumbnail.size(), QSize(512, 512));
}

// HEICs whose thumbnail item covers a share of what a tile needs: for a picture filling 200
// × 200 device pixels, a 3:4 photo is drawn 200 × 266.7 (and a 4:3 one 266.7 × 200).
constexpr QSize heicBox(200, 200);
const QSize portrait(1200, 1600), landscape(1600, 1200);

struct HeicCase {
    const char* name;
    QSize photo;
    int thumbnailBox; // the thumbnail's long side (libheif makes its sides even); 0: none
    TileSource from;
    bool standIn;
};

const HeicCase heicCases[] = {
    {"a portrait thumbnail of 100 %", portrait, 268, TileSource::thumbnail, false},
    {"a portrait thumbnail of 90 %", portrait, 240, TileSource::thumbnail, false},
    {"a portrait thumbnail of 88 %", portrait, 236, TileSource::thumbnail, true},
    {"a portrait thumbnail of 60 %", portrait, 160, TileSource::thumbnail, true},
    {"a landscape thumbnail of 100 %", landscape, 268, TileSource::thumbnail, false},
    {"a landscape thumbnail of 90 %", landscape, 240, TileSource::thumbnail, false},
    {"a landscape thumbnail of 60 %", landscape, 160, TileSource::thumbnail, true},
    {"no thumbnail", portrait, 0, TileSource::photo, false},
};

// The photo red, its thumbnail blue, so that a tile tells which it shows.
QByteArray heicOf(const HeicCase& c)
{
    return test::solidHeic(c.photo, red, c.thumbnailBox, blue);
}

// What x-large/ must hold for the photo: the photo itself at 512 on its long side.
void expectPhotoThumbnail(const QImage& thumbnail, QSize photo)
{
    EXPECT_EQ(thumbnail.size(), reducedSize(photo, 512));
    EXPECT_TRUE(shows(thumbnail, red));
}

TEST_F(TileThumbnailTest, AHeicThumbnailIsTheTileWhenItCoversNinetyPercentOfTheNeed)
{
    if (!test::canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    for (const HeicCase& c : heicCases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("photo.heic"), heicOf(c));
        const TileThumbnail made = tileFromFile(path, 320, heicBox);
        EXPECT_EQ(made.from, c.from);
        EXPECT_EQ(made.standIn, c.standIn);
        EXPECT_TRUE(shows(made.tile, c.from == TileSource::thumbnail ? blue : red));
        if (c.from == TileSource::photo) {
            EXPECT_EQ(made.tile.size(), atWidth(c.photo, 320));
            expectPhotoThumbnail(made.thumbnail, c.photo);
            continue;
        }
        // The thumbnail as it is, never enlarged, and never stored as the photo's thumbnail:
        // that comes from the photo, later or with its decode.
        EXPECT_EQ(std::max(made.tile.width(), made.tile.height()), c.thumbnailBox & ~1);
        EXPECT_TRUE(made.thumbnail.isNull());
        EXPECT_EQ(bool(made.thumbnailLater), !c.standIn);
        if (made.thumbnailLater)
            expectPhotoThumbnail(made.thumbnailLater(), c.photo);
        if (c.standIn) {
            const TileThumbnail sharp = tileFromPhoto(path, 320);
            EXPECT_EQ(sharp.from, TileSource::photo);
            EXPECT_FALSE(sharp.standIn);
            EXPECT_TRUE(shows(sharp.tile, red));
            EXPECT_EQ(sharp.tile.size(), atWidth(c.photo, 320));
            expectPhotoThumbnail(sharp.thumbnail, c.photo);
        }
    }
}

TEST_F(TileThumbnailTest, TheServiceShowsAStandInAndThenThePhotoAndStoresOnlyThePhoto)
{
    if (!test::canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    for (const HeicCase& c : heicCases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("photo.heic"), heicOf(c));
        QFile::remove(xlargeOf(path));
        auto service = freshService();
        struct Answer {
            unsigned colour;
            bool final;
        };
        std::vector<Answer> answers;
        service->requestTile(path, 320, heicBox, nullptr, [&](const QImage& image, bool final) {
            answers.push_back({shows(image, blue) ? blue : shows(image, red) ? red : 0u, final});
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty() && answers.back().final && service->idle(); }, 20000));
        std::vector<std::pair<unsigned, bool>> got;
        for (const Answer& a : answers)
            got.emplace_back(a.colour, a.final);
        using Seen = std::vector<std::pair<unsigned, bool>>;
        const unsigned first = c.from == TileSource::thumbnail ? blue : red;
        EXPECT_EQ(got, c.standIn ? (Seen{{blue, false}, {red, true}}) : (Seen{{first, true}}));
        const std::optional<PixelImage> stored = cache->read(ThumbnailSize::xlarge, *ThumbnailSource::of(path));
        ASSERT_TRUE(stored);
        expectPhotoThumbnail(toQImage(*stored), c.photo);
    }
}

// The application's image cache with its budgets while it lives (tests keep nothing there).
struct BudgetedImageCache {
    const int entries = ImageCache::shared().maxEntries();
    const std::int64_t bytes = ImageCache::shared().maxBytes();
    BudgetedImageCache() { ResourceBudgets::applyImageCacheLimits(); }
    ~BudgetedImageCache()
    {
        ImageCache::shared().clear();
        ImageCache::shared().setLimits(entries, bytes);
    }
};

TEST_F(TileThumbnailTest, AStandInKeptInMemoryIsReplacedWhenTheTileIsInView)
{
    if (!test::canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    const QString path = dir.write(QStringLiteral("photo.heic"), heicOf(heicCases[3]));
    auto service = freshService();
    const BudgetedImageCache memory;
    // Asked for ahead of the view: answered once, with the stand-in, and nothing stored.
    std::vector<bool> ahead;
    service->requestTile(
        path, 320, heicBox, nullptr,
        [&](const QImage& image, bool final) {
            EXPECT_TRUE(shows(image, blue));
            ahead.push_back(final);
        },
        true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ahead.empty() && service->idle(); }, 20000));
    EXPECT_EQ(ahead, std::vector<bool>{false});
    EXPECT_FALSE(QFile::exists(xlargeOf(path)));

    // In view: the stand-in at once, then the photo, which later requests get alone.
    for (const std::vector<unsigned>& expected : {std::vector<unsigned>{blue, red}, std::vector<unsigned>{red}}) {
        std::vector<unsigned> shown;
        bool done = false;
        service->requestTile(path, 320, heicBox, nullptr, [&](const QImage& image, bool final) {
            shown.push_back(shows(image, blue) ? blue : red);
            done = final;
        });
        EXPECT_FALSE(shown.empty()); // from memory, before the request returns
        ASSERT_TRUE(QTest::qWaitFor([&] { return done && service->idle(); }, 20000));
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(QFile::exists(xlargeOf(path)));
}

// Fine detail near the finest a picture holds (stripes of two or three pixels, noise), which
// a reduction that samples instead of averaging turns into coarse false patterns.
PixelImage fineTexture(int width, int height)
{
    PixelImage image = PixelImage::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = std::sin(x * 2.3 + y * 0.4), b = std::sin(y * 1.9 - x * 0.7);
            const int noise = int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) % 61) - 30;
            const auto level = [](double v) { return std::uint8_t(std::clamp(int(std::lround(v)), 0, 255)); };
            std::uint8_t* p = image.pixel(x, y);
            p[0] = level(128 + 70 * a + noise);
            p[1] = level(128 + 70 * b + noise / 2);
            p[2] = level(128 + 35 * (a + b) - noise);
            p[3] = 255;
        }
    }
    return image;
}

// How far `made` is from the area-averaged reduction of `full` to its size, in levels.
double fromAreaAverage(const QImage& made, const PixelImage& full)
{
    if (made.isNull())
        return 255;
    return test::meanChannelDifference(fromQImage(made), test::areaAveraged(full, made.width(), made.height()));
}

// (A JPEG is decoded at a reduced DCT scale first: near enough for photos, not for this.)
TEST_F(TileThumbnailTest, TilesAndThumbnailsOfFineDetailAreAreaAverages)
{
    const PixelImage texture = fineTexture(1600, 1200);
    const struct {
        const char* name;
        QByteArray bytes;
        bool fromBytes; // as a RAW file's preview or a TIFF rendering
    } cases[] = {
        {"PNG", test::encodeWithQt(texture, "png"), false},
        {"lossless WebP", test::encodeWithQt(texture, "webp", 100), false},
        {"HEIC", test::encodeHeic(texture, 0, nullptr, 90), false},
        {"PNG rendering", test::encodeWithQt(fineTexture(1080, 720), "png"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.isEmpty()) {
            QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
            continue;
        }
        const TileThumbnail made = c.fromBytes ? tileFromBytes(c.bytes, 320)
                                               : tileFromFile(dir.write(QStringLiteral("photo"), c.bytes), 320);
        const std::optional<PixelImage> full = decode(c.bytes);
        ASSERT_TRUE(full);
        const QImage thumbnail = thumbnailOf(made);
        ASSERT_EQ(std::max(thumbnail.width(), thumbnail.height()), 512);
        ASSERT_EQ(made.tile.width(), 320);
        EXPECT_LT(fromAreaAverage(thumbnail, *full), 3.0);
        EXPECT_LT(fromAreaAverage(made.tile, *full), 3.0);
    }

    // A tile from the thumbnail cache, as against that thumbnail.
    const QString photo = dir.write(QStringLiteral("cached.png"), test::encodeWithQt(texture, "png"));
    const PixelImage planted = fineTexture(512, 384);
    ASSERT_TRUE(cache->write(ThumbnailSize::xlarge, *ThumbnailSource::of(photo), toQImage(planted)));
    const TileThumbnail cached = tileFromDesktopCache(*cache, photo, 320, 320);
    ASSERT_EQ(cached.from, TileSource::cache);
    EXPECT_LT(fromAreaAverage(cached.tile, planted), 3.0);
}

} // namespace
} // namespace quilra
