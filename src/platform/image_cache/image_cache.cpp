/*
 * Keeps decoded images in a list ordered by use, most recent first, with a hash from each key to
 * its list node, so lookups, moves to the front and removals need no search. Every public method
 * holds the one mutex, and the ...Locked helpers expect it held. insert and setLimits end by
 * evicting from the list's back until both limits hold.
 */
#include "platform/image_cache/image_cache.h"

#include <QHashFunctions>

namespace quilra {

size_t qHash(const ImageCacheKey& key, size_t seed)
{
    // Hashes every field that operator== compares, so equal keys always hash alike.
    return qHashMulti(seed, key.path, key.modifiedMs, key.decodeSize.width(), key.decodeSize.height(), key.source);
}

ImageCache::ImageCache(int maxEntries, std::int64_t maxBytes) : _maxEntries(maxEntries), _maxBytes(maxBytes) {}

ImageCache& ImageCache::shared()
{
    // Until the start-up sets the budgets, the cache keeps nothing.
    static ImageCache cache(0, 0);
    return cache;
}

void ImageCache::setLimits(int maxEntries, std::int64_t maxBytes)
{
    QMutexLocker lock(&_mutex);
    _maxEntries = std::max(0, maxEntries);
    _maxBytes = std::max<std::int64_t>(0, maxBytes);
    evictLocked();
}

int ImageCache::maxEntries() const
{
    QMutexLocker lock(&_mutex);
    return _maxEntries;
}

std::int64_t ImageCache::maxBytes() const
{
    QMutexLocker lock(&_mutex);
    return _maxBytes;
}

std::optional<QImage> ImageCache::find(const ImageCacheKey& key)
{
    QMutexLocker lock(&_mutex);
    const auto it = _index.constFind(key);
    if (it == _index.constEnd())
        return std::nullopt;
    // splice relinks the node without copying it, so the iterator stored in _index stays valid.
    _order.splice(_order.begin(), _order, *it);
    return _order.front().image;
}

void ImageCache::insert(const ImageCacheKey& key, const QImage& image)
{
    QMutexLocker lock(&_mutex);
    // The old entry goes first, so a replacement too large to keep leaves nothing under the key.
    if (const auto it = _index.find(key); it != _index.end())
        eraseLocked(*it);
    const std::int64_t size = image.sizeInBytes();
    if (_maxEntries == 0 || size > _maxBytes)
        return;
    _order.push_front({key, image, size});
    _index.insert(key, _order.begin());
    _bytes += size;
    evictLocked();
}

void ImageCache::remove(const ImageCacheKey& key)
{
    QMutexLocker lock(&_mutex);
    if (const auto it = _index.find(key); it != _index.end())
        eraseLocked(*it);
}

void ImageCache::clear()
{
    QMutexLocker lock(&_mutex);
    _order.clear();
    _index.clear();
    _bytes = 0;
}

int ImageCache::count() const
{
    QMutexLocker lock(&_mutex);
    return int(_order.size());
}

std::int64_t ImageCache::bytes() const
{
    QMutexLocker lock(&_mutex);
    return _bytes;
}

void ImageCache::evictLocked()
{
    while (!_order.empty() && (int(_order.size()) > _maxEntries || _bytes > _maxBytes))
        eraseLocked(std::prev(_order.end()));
}

void ImageCache::eraseLocked(Order::iterator it)
{
    _bytes -= it->bytes;
    // The key is read from the node before erase frees it.
    _index.remove(it->key);
    _order.erase(it);
}

} // namespace quilra
