#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <cstdint>
#include <list>
#include <optional>

namespace quilra {

// What a decoded image was made from: the file (by path and modification time), the size
// it was decoded at (invalid: full size) and the kind of source ("preview", "full", ...).
struct ImageCacheKey {
    QString path;
    std::int64_t modifiedMs = 0;
    QSize decodeSize;
    QString source;

    bool operator==(const ImageCacheKey&) const = default;
};

size_t qHash(const ImageCacheKey& key, size_t seed = 0);

// Decoded images kept for reuse, least recently used first out, within an entry limit and
// a byte limit at once. An image larger than the byte limit is not kept. Thread-safe.
class ImageCache {
public:
    ImageCache(int maxEntries, std::int64_t maxBytes);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The application's cache of decoded images.
    static ImageCache& shared();

    // New limits apply at once: entries beyond them are dropped.
    void setLimits(int maxEntries, std::int64_t maxBytes);
    int maxEntries() const;
    std::int64_t maxBytes() const;

    // The image under `key`, which becomes the most recently used; none when absent.
    std::optional<QImage> find(const ImageCacheKey& key);
    // Stores (or replaces) the image under `key` as the most recently used.
    void insert(const ImageCacheKey& key, const QImage& image);
    void remove(const ImageCacheKey& key);
    void clear();

    int count() const;
    std::int64_t bytes() const;

private:
    struct Entry {
        ImageCacheKey key;
        QImage image;
        std::int64_t bytes = 0;
    };
    using Order = std::list<Entry>; // most recently used first

    void evictLocked();
    void eraseLocked(Order::iterator it);

    mutable QMutex _mutex;
    int _maxEntries;
    std::int64_t _maxBytes;
    std::int64_t _bytes = 0;
    Order _order;
    QHash<ImageCacheKey, Order::iterator> _index;
};

} // namespace quilra
