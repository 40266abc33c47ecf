/*
 * Exercises LargeBufferPool, which maps big blocks aligned to huge pages and keeps released ones
 * for reuse within a block count, a byte total and an idle time. It also covers PixelImage and
 * newPooledQImage, which draw on the shared pool. Requests below largeBufferThreshold bypass the
 * pool. The stats() counters (pooledBuffers, pooledBytes, reuses, maps) let each test measure what
 * allocate, release and trim did.
 */
#include "platform/codec/pixel_image.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/memory/large_buffer.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quilra;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// Limits with a 3-second idle time, with the byte bound given in MiB.
LargeBufferPool::Limits limits(std::size_t buffers, std::size_t megabytes)
{
    LargeBufferPool::Limits l;
    l.maxBuffers = buffers;
    l.maxBytes = megabytes * MiB;
    l.idle = std::chrono::milliseconds(3000);
    return l;
}

} // namespace

TEST(LargeBufferPool, LargeBlocksAreWholeAlignedHugePageMappings)
{
    LargeBufferPool pool;
    // Covers the threshold itself, one byte over 5 MiB, and 96 MiB. Capacity must round up to
    // whole huge pages and never add a full spare page.
    for (std::size_t bytes : {largeBufferThreshold, 5 * MiB + 1, 96 * MiB}) {
        LargeBlock block = pool.allocate(bytes);
        ASSERT_NE(block.data, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data) % hugePageSize, 0u) << bytes;
        EXPECT_EQ(block.capacity % hugePageSize, 0u) << bytes;
        EXPECT_GE(block.capacity, bytes);
        EXPECT_LT(block.capacity, bytes + hugePageSize);
        std::memset(block.data, 0xA5, block.capacity); // every byte is writable
        pool.release(block);
    }
    // Small blocks come from the heap and never enter the pool.
    const std::size_t pooledBefore = pool.stats().pooledBuffers;
    LargeBlock small = pool.allocate(4096);
    std::memset(small.data, 1, 4096);
    pool.release(small);
    EXPECT_EQ(pool.stats().pooledBuffers, pooledBefore);
    // A zero-byte request gives a null block.
    EXPECT_EQ(pool.allocate(0).data, nullptr);
    pool.release({}); // ignored
}

TEST(LargeBufferPool, ReusesRecentBlocksWithinItsBounds)
{
    struct Case {
        const char* what;
        LargeBufferPool::Limits limits;
        std::vector<std::size_t> released; // MiB, oldest first
        std::size_t request;               // MiB
        bool reused;
        std::size_t pooledAfter;           // blocks left in the pool after the request
    };
    // Reuse needs a block at least as large as the request and less than twice it: 60 MiB takes a
    // 96 MiB block, but 40 is below 48 and leaves it. Byte bound: 96 + 60 = 156 MiB is over 150,
    // so the older 96 goes and the 96 MiB request cannot use the 60. Count bound: of 96, 10 and 10
    // the oldest is dropped.
    const Case cases[] = {
        {"same size", limits(2, 256), {96}, 96, true, 0},
        {"slightly smaller", limits(2, 256), {96}, 60, true, 0},
        {"less than half: the block stays for a larger image", limits(2, 256), {96}, 40, false, 1},
        {"larger than any", limits(2, 256), {50}, 96, false, 1},
        {"smallest block that fits", limits(2, 256), {96, 52}, 50, true, 1},
        {"count bound drops the oldest", limits(2, 256), {96, 10, 10}, 96, false, 2},
        {"byte bound drops the oldest", limits(4, 150), {96, 60}, 96, false, 1},
        {"a block above the byte bound is unmapped", limits(2, 64), {96}, 96, false, 0},
        {"an empty pool keeps nothing", limits(0, 256), {10}, 10, false, 0},
    };
    for (const Case& c : cases) {
        LargeBufferPool pool(c.limits);
        std::vector<LargeBlock> blocks;
        // Every block is allocated before any is released, so each is a fresh mapping and the pool
        // receives them oldest first.
        for (std::size_t mb : c.released)
            blocks.push_back(pool.allocate(mb * MiB));
        for (const LargeBlock& b : blocks)
            pool.release(b);
        const LargeBufferPool::Stats before = pool.stats();
        const LargeBlock got = pool.allocate(c.request * MiB);
        const LargeBufferPool::Stats after = pool.stats();
        EXPECT_EQ(after.reuses - before.reuses, c.reused ? 1u : 0u) << c.what;
        EXPECT_EQ(after.pooledBuffers, c.pooledAfter) << c.what;
        // Whatever the case, the pool never holds more than its byte bound.
        EXPECT_LE(after.pooledBytes, c.limits.maxBytes) << c.what;
        EXPECT_GE(got.capacity, c.request * MiB) << c.what;
        pool.release(got);
    }
}

TEST(LargeBufferPool, IdleBlocksAreUnmapped)
{
    LargeBufferPool pool(limits(2, 256));
    pool.release(pool.allocate(8 * MiB));
    const auto now = LargeBufferPool::Clock::now();
    // A just-released block is not idle yet. Four seconds later it is past the 3-second limit, and
    // trim returns the number it unmapped.
    EXPECT_EQ(pool.trim(now), 0u);
    EXPECT_EQ(pool.stats().pooledBuffers, 1u);
    EXPECT_EQ(pool.trim(now + std::chrono::seconds(4)), 1u);
    EXPECT_EQ(pool.stats().pooledBuffers, 0u);
    EXPECT_EQ(pool.stats().pooledBytes, 0u);

    // With its trimmer running, the pool empties itself.
    LargeBufferPool::Limits quick = limits(2, 256);
    quick.idle = std::chrono::milliseconds(30);
    LargeBufferPool trimmed(quick);
    // The trimmer runs by itself, so qWaitFor polls for up to 3 seconds until both blocks have
    // been unmapped.
    trimmed.startIdleTrimmer();
    trimmed.release(trimmed.allocate(8 * MiB));
    trimmed.release(trimmed.allocate(20 * MiB));
    EXPECT_TRUE(QTest::qWaitFor([&] { return trimmed.stats().pooledBuffers == 0; }, 3000));
}

TEST(LargeBufferPool, ConsecutiveImagesReuseOneBlockAndStartClean)
{
    LargeBufferPool& shared = LargeBufferPool::shared();
    // Emptying the shared pool first lets the counters be measured from a known state.
    shared.clear();
    const LargeBufferPool::Stats before = shared.stats();
    for (int i = 0; i < 20; ++i) {
        // 2000 × 1500 × 4 bytes is 12,000,000 bytes, above the pooling threshold.
        PixelImage image(2000, 1500); // 12 MB
        ASSERT_FALSE(image.isNull());
        // The previous pass filled a block with 0xFF, so a zero alpha shows that a reused block is
        // cleared before use.
        EXPECT_EQ(image.pixel(1999, 1499)[3], 0) << i; // a reused block is cleared again
        std::memset(image.data(), 0xFF, image.byteCount());
        // The uninitialized scratch image is alive at the same time as image, so two blocks are
        // needed at once. That gives at most 2 maps, and 40 allocations minus those 2 gives the 38
        // expected reuses.
        PixelImage scratch = PixelImage::uninitialized(2000, 1500);
        scratch.data()[0] = 1;
    }
    const LargeBufferPool::Stats after = shared.stats();
    EXPECT_LE(after.maps - before.maps, 2u);
    EXPECT_GE(after.reuses - before.reuses, 38u);
}

TEST(LargeBufferPool, PooledQImagesPaintAndGiveTheirBlockBack)
{
    LargeBufferPool& shared = LargeBufferPool::shared();
    shared.clear();
    {
        QImage canvas = newPooledQImage(1800, 1200, QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(canvas.isNull());
        // At 4 bytes a pixel the rows are exactly 7200 bytes, with no padding.
        EXPECT_EQ(canvas.bytesPerLine(), 1800 * 4);
        canvas.fill(Qt::black);
        QPainter(&canvas).fillRect(QRect(100, 100, 10, 10), Qt::red);
        EXPECT_EQ(canvas.pixel(105, 105), qRgb(255, 0, 0));
        EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 0));
        const QImage copy = canvas; // shares the block
        canvas = QImage();
        // The copy still refers to the block, so it does not return to the pool until the last
        // image holding it is gone at the scope's end.
        EXPECT_EQ(shared.stats().pooledBuffers, 0u);
        EXPECT_EQ(copy.pixel(105, 105), qRgb(255, 0, 0));
    }
    EXPECT_EQ(shared.stats().pooledBuffers, 1u);
    EXPECT_TRUE(newPooledQImage(0, 10, QImage::Format_RGB32).isNull());
    // Three one-byte pixels are padded to 4 bytes, since QImage rows are 32-bit aligned.
    EXPECT_EQ(newPooledQImage(3, 2, QImage::Format_Grayscale8).bytesPerLine(), 4);
}
