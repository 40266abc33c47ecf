/*
 * Checks that ImageService gives a worker slot back after each thumbnail store into the
 * DesktopThumbnails cache, whether the store throws or stalls. Each test swaps the cache's writer
 * for one that either throws or blocks until it is let go. It then asks for tiles through
 * requestTile and waits, with QTest::qWaitFor pumping the event loop, for the tile callbacks and
 * for idle(). The counts of writes and reports show whether a later store or tile could still get
 * a worker.
 */
#include "features/library/image_service.h"

#include "platform/async/detach.h"
#include "support/mpf_builder.h"
#include "support/temp_dir.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quilra {
namespace {

// Thrown by no code of the cache's own, so that it goes through the cache's handlers.
struct UnexpectedFailure {};

// The writer throws on every call. Both tiles still arrive and both writes happen, which can only
// be true if the single slot came back after the first store threw. Each failure reaches the
// detach reporter once, under "storing a thumbnail".
TEST(ImageServiceSlots, PoolWorkThatThrowsGivesItsSlotBack)
{
    test::TempDir dir;
    auto cache = std::make_shared<DesktopThumbnails>(dir.file(QStringLiteral("cache/thumbnails")));
    std::atomic<int> writes{0};
    cache->setWriter([&writes](const QString&, const QString&, const QByteArray&) {
        ++writes;
        throw UnexpectedFailure{};
    });
    std::vector<std::string> reported;
    // The reporter installed before the test is kept so it can be put back at the end; the lambda
    // captures `reported` by reference, so it must not outlive this scope.
    const DetachReporter previous = setDetachReporter([&](const char* what, const QString&) { reported.push_back(what); });

    // One slot: the second thumbnail is stored only once the first store has given it back.
    ImageService service(1);
    service.setThumbnailCache(cache);
    int shown = 0;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        const QString photo = dir.write(QString::fromLatin1(name), test::solidJpeg(800, 600, 0xD02020));
        service.requestTile(photo, 320, QSize(320, 320), nullptr,
                            [&shown](const QImage& tile, bool) { shown += !tile.isNull(); });
    }
    // Both conditions are needed: shown == 2 alone could hold before the second store has run, and
    // idle() waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2 && service.idle(); }, 20000));
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(reported, (std::vector<std::string>{"storing a thumbnail", "storing a thumbnail"}));
    setDetachReporter(previous);
}

// Holds every thumbnail write until release(), as a slow disk would.
class HeldWrites {
public:
    // Lets any writer still blocked go, so a test that stops before calling release() does not
    // leave a store waiting forever.
    ~HeldWrites() { release(); }
    DesktopThumbnails::Writer writer()
    {
        // The writer captures this, so the HeldWrites object must outlive every call made through
        // it.
        return [this](const QString&, const QString&, const QByteArray&) {
            std::unique_lock lock(_mutex);
            ++_entered;
            // The count goes up before the wait, so entered() includes stores that are blocked.
            // The predicate also covers a release() that happened before the wait began.
            _changed.wait(lock, [this] { return _released; });
        };
    }
    int entered()
    {
        std::lock_guard lock(_mutex);
        return _entered;
    }
    void release()
    {
        std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _entered = 0;
    bool _released = false;
};

// With two workers, one store held in the writer must not keep tiles from being served. Three more
// tiles each reach a final, non-null image while only one store has started. Once released, all
// four stores run.
TEST(ImageServiceSlots, StoringLeavesAWorkerForTilesComingIntoView)
{
    test::TempDir dir;
    auto cache = std::make_shared<DesktopThumbnails>(dir.file(QStringLiteral("cache/thumbnails")));
    HeldWrites writes;
    cache->setWriter(writes.writer());
    ImageService service(2);
    service.setThumbnailCache(cache);
    auto tile = [&](const char* name) {
        const QString photo = dir.write(QString::fromLatin1(name), test::solidJpeg(800, 600, 0xD02020));
        bool shown = false;
        service.requestTile(photo, 320, QSize(160, 165), nullptr,
                            [&shown](const QImage& image, bool final) { shown = final && !image.isNull(); });
        return QTest::qWaitFor([&] { return shown; }, 10000);
    };
    // The first thumbnail is being written; the tiles after it still find a worker, and their
    // thumbnails wait.
    ASSERT_TRUE(tile("a.jpg"));
    // Makes sure the first store is really blocked inside the writer before more tiles are asked
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.entered() == 1; }, 10000));
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tile(name));
    }
    // Still 1: the three later stores queued behind the held one, while the other worker kept
    // serving tiles.
    EXPECT_EQ(writes.entered(), 1);
    writes.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.idle(); }, 10000));
    // 1 held store plus the 3 queued ones.
    EXPECT_EQ(writes.entered(), 4);
}

} // namespace
} // namespace quilra
