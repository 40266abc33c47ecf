#include "platform/image_cache/image_cache.h"

#include <gtest/gtest.h>

using namespace quilra;

namespace {

ImageCacheKey key(const char* path, std::int64_t modified = 1, QSize size = {}, const char* source = "full")
{
    return {QString::fromLatin1(path), modified, size, QString::fromLatin1(source)};
}

// 4 bytes per pixel: a w × 1 image takes 4w bytes.
QImage image(int width)
{
    QImage img(width, 1, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
}

} // namespace

TEST(ImageCache, KeysDifferInEveryPart)
{
    ImageCache cache(10, 1 << 20);
    cache.insert(key("/a"), image(1));
    EXPECT_TRUE(cache.find(key("/a")));
    for (const ImageCacheKey& other :
         {key("/b"), key("/a", 2), key("/a", 1, QSize(720, 480)), key("/a", 1, {}, "preview")})
        EXPECT_FALSE(cache.find(other)) << other.path.toStdString() << " " << other.source.toStdString();
}

TEST(ImageCache, EvictsTheLeastRecentlyUsedWithinBothLimits)
{
    ImageCache cache(3, 100);
    cache.insert(key("/1"), image(5)); // 20 bytes
    cache.insert(key("/2"), image(5));
    cache.insert(key("/3"), image(5));
    EXPECT_TRUE(cache.find(key("/1"))); // now the most recent
    cache.insert(key("/4"), image(5));  // entry limit: /2 goes
    EXPECT_FALSE(cache.find(key("/2")));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 60);

    cache.insert(key("/5"), image(16)); // 64 bytes: the byte limit drops /3 and /1
    EXPECT_FALSE(cache.find(key("/3")));
    EXPECT_FALSE(cache.find(key("/1")));
    EXPECT_TRUE(cache.find(key("/4")));
    EXPECT_TRUE(cache.find(key("/5")));
    EXPECT_EQ(cache.bytes(), 84);

    cache.insert(key("/5"), image(2)); // replacing counts the new size only
    EXPECT_EQ(cache.bytes(), 28);
    EXPECT_EQ(cache.find(key("/5"))->width(), 2);

    cache.insert(key("/big"), image(26)); // larger than the whole budget: not kept
    EXPECT_FALSE(cache.find(key("/big")));
    EXPECT_EQ(cache.count(), 2);

    cache.setLimits(1, 100); // tighter limits apply at once
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.find(key("/5")));
    cache.remove(key("/5"));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}
