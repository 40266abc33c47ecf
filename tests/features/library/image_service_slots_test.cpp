#include "features/library/image_service.h"

#include "platform/async/detach.h"
#include "support/mpf_builder.h"
#include "support/temp_dir.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quilra {
namespace {

// Thrown by no code of the cache's own, so that it goes through the cache's handlers.
struct UnexpectedFailure {};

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2 && service.idle(); }, 20000));
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(reported, (std::vector<std::string>{"storing a thumbnail", "storing a thumbnail"}));
    setDetachReporter(previous);
}

} // namespace
} // namespace quilra
