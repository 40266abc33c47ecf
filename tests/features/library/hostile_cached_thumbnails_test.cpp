/*
 * Plants crafted PNG files in the desktop thumbnail cache that carry the photo's own cache keys
 * but carry oversized or abusive extra content. It then checks that ImageService does not trust
 * them. For each case, tile() requests a 320-pixel tile through a fresh service wired to the
 * fixture's DesktopThumbnails, and the test checks the time taken, the peak memory and the pixels
 * shown. Afterwards it checks that the cache holds a properly sized thumbnail made from the real
 * photo, or a failure record when the source cannot be decoded.
 */
#include "features/library/image_service.h"

#include "platform/image_cache/desktop_thumbnails.h"
#include "platform/image_cache/image_cache.h"
#include "support/crafted_files.h"
#include "support/mpf_builder.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"
#include "support/tile_colour.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quilra {
namespace {

using test::shows;

// The photo is filled with red and the planted thumbnails with a different colour, so seeing red
// proves the tile came from the photo.
constexpr unsigned red = 0xD02020, planted = 0x2040D0;

class HostileCachedThumbnailsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<DesktopThumbnails> cache = std::make_shared<DesktopThumbnails>(
        dir.file(QStringLiteral("cache/thumbnails")));

    // Clears the shared in-memory cache first so that every case reaches the on-disk cache.
    QImage tile(const QString& path)
    {
        ImageCache::shared().clear();
        ImageService service(2);
        service.setThumbnailCache(cache);
        QImage out;
        bool done = false;
        // The callback can fire more than once. Only a call marked final ends the wait, and the
        // image kept is the last one delivered.
        service.requestTile(path, 320, QSize(320, 320), nullptr, [&](const QImage& image, bool final) {
            out = image;
            done = final;
        });
        // Waiting for idle as well as final means the thumbnail write-back has finished before
        // cache->read is checked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done && service.idle(); }, 20000));
        return out;
    }
};

TEST_F(HostileCachedThumbnailsTest, AreIgnoredAndMadeAgainAtLittleCost)
{
    // Another program's thumbnails at the photo's names with the photo's keys, each holding
    // more than a thumbnail does: the tile is the photo's, and what the cache then holds is
    // the thumbnail made of it.
    const QByteArray swollen = test::zlibCompressed(QByteArray(4'000'000, 'a'));
    // Each note inflates to 4,000,000 bytes, so notes(200) amounts to about 800 MB once
    // decompressed.
    const auto notes = [&](int count) {
        return test::repeatedChunks(
            count, [&](int i) { return test::compressedTextChunk("Note " + QByteArray::number(i), swollen); });
    };
    struct Case {
        const char* name;
        bool decodable; // the photo, else a file that cannot be shown
        bool fail; // the hostile entry in fail/, else in x-large/
        std::function<QByteArray(const QByteArray& keys)> png;
    };
    const Case cases[] = {
        {"texts inflating to hundreds of megabytes", true, false,
         [&](const QByteArray& keys) { return test::craftedRgbPng(512, 341, planted, keys + notes(200)); }},
        {"a read key inflating past its bound", true, false,
         [&](const QByteArray& keys) {
             return test::craftedRgbPng(512, 341, planted, keys + test::compressedTextChunk("Software", swollen));
         }},
        {"a hundred thousand tiny texts", true, false,
         [&](const QByteArray& keys) {
             return test::craftedRgbPng(512, 341, planted, keys + test::repeatedChunks(100'000, [](int i) {
                                                               return test::textChunk("c" + QByteArray::number(i), "xy");
                                                           }));
         }},
        {"gibibytes of image data past the rows", true, false,
         [&](const QByteArray& keys) { return test::craftedRgbPng(512, 512, planted, keys, 2LL << 30); }},
        {"a failure note with texts inflating to hundreds of megabytes, for a photo", true, true,
         [&](const QByteArray& keys) { return test::craftedRgbPng(1, 1, 0, keys + notes(200)); }},
        {"a failure note with texts inflating to hundreds of megabytes, for a broken file", false, true,
         [&](const QByteArray& keys) { return test::craftedRgbPng(1, 1, 0, keys + notes(200)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.decodable
            ? dir.write(QStringLiteral("%1.jpg").arg(++n), test::solidJpeg(768, 512, red))
            : dir.write(QStringLiteral("%1.jpg").arg(++n), QByteArray("\xFF\xD8\xFF not a photo"));
        const ThumbnailSource source = *ThumbnailSource::of(path);
        // Keys built from the source's URI, modification time and size make the planted file look
        // like a current entry for this photo.
        const QByteArray keys = test::thumbnailKeyChunks(source.uri.toLatin1(), source.mtime, source.size);
        writeCacheFilePrivately(c.fail ? cache->failFolder() : cache->folder(ThumbnailSize::xlarge),
                                DesktopThumbnails::fileName(source.uri), c.png(keys), cache->root());

        const test::PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        const QImage shown = tile(path);
        EXPECT_LT(clock.elapsed(), 3000);
        // The memory limit of 64 MiB is checked only where peak memory can be read. The time limit
        // of 3 seconds is checked on every platform.
        if (peak.measurable())
            EXPECT_LT(peak.growth(), 64LL << 20);
        if (c.decodable) {
            EXPECT_TRUE(shows(shown, red));
            const std::optional<PixelImage> made = cache->read(ThumbnailSize::xlarge, source);
            ASSERT_TRUE(made);
            // The 768 by 512 photo scales to a longest side of 512, so 512 × 512/768 ≈ 341.3 rows,
            // which rounds down to 341.
            EXPECT_EQ(QSize(made->width(), made->height()), QSize(512, 341));
        } else {
            // An undecodable photo shows nothing and leaves a failure record, even though a
            // failure entry had already been planted for it.
            EXPECT_TRUE(shown.isNull());
            EXPECT_TRUE(cache->hasFailure(source));
        }
    }
}

} // namespace
} // namespace quilra
