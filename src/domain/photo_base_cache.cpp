/*
 * Keeps a small, most-recent-first list of resampled photo regions, shared process-wide behind one
 * mutex. A lookup matches the image's cache key, the source rectangle and the device size. A hit
 * moves that entry to the front and returns it. A miss resamples outside the lock, then inserts
 * the result at the front and trims the list by count and by total bytes.
 */
#include "domain/photo_base_cache.h"

#include "domain/canvas_resample.h"

#include <list>
#include <mutex>

namespace quilra {

namespace {

// Any cached image above this size is evicted at the next insert, which is why a large result
// lasts only until the next miss.
constexpr qsizetype largeBytes = 32LL * 1024 * 1024;
constexpr qsizetype budgetBytes = 128LL * 1024 * 1024;
constexpr std::size_t maxEntries = 4;

struct Entry {
    qint64 imageKey = 0;
    QRectF source;
    QSize size;
    QImage base;
};

struct Cache {
    std::mutex mutex;
    std::list<Entry> entries; // most recent first
};

Cache& cache()
{
    // The cache is allocated on the heap and never deleted, so it stays usable during static
    // destruction at exit.
    static Cache* c = new Cache();
    return *c;
}

} // namespace

QImage resampledBase(const QImage& photo, const QRectF& source, QSize deviceSize)
{
    if (photo.isNull() || deviceSize.isEmpty())
        return {};
    Cache& c = cache();
    const qint64 key = photo.cacheKey();
    {
        std::lock_guard lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            // `splice` moves the hit to the front without copying it, which keeps the list in
            // recency order for the trim below.
            if (it->imageKey == key && it->source == source && it->size == deviceSize) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                return c.entries.front().base;
            }
        }
    }

    // Resampling happens without the lock, so other threads are not blocked. Two threads that miss
    // on the same key may both resample, and both results get inserted.
    QImage base = resampleRect(photo, source, deviceSize);

    std::lock_guard lock(c.mutex);
    c.entries.remove_if([](const Entry& e) { return e.base.sizeInBytes() > largeBytes; });
    c.entries.push_front(Entry{key, source, deviceSize, base});
    qsizetype total = 0;
    std::size_t kept = 0;
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        total += it->base.sizeInBytes();
        // The newest entry is always kept (when kept is 0), even when it alone exceeds the budget.
        // Every later entry is dropped once there are four entries or the running total passes 128
        // MiB.
        if (kept > 0 && (kept >= maxEntries || total > budgetBytes)) {
            it = c.entries.erase(it);
        } else {
            ++kept;
            ++it;
        }
    }
    return base;
}

} // namespace quilra
