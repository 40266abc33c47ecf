#pragma once

#include "features/library/tile_thumbnail.h"
#include "platform/image_cache/image_cache.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quilra {

// The library's one source of decoded photos for tiles and the viewer. Requests are queued on
// the UI thread and decoded on a pool of their own, at most `maxRunning` at once, at the
// width the caller shows them. Results go into the application's image cache, so a request
// for a picture already decoded at that width is answered without work. A request cancelled
// (its widget gone or hidden) before it starts never decodes; requests for the same picture
// share one decode. Tiles also go through the desktop's thumbnail cache and the previews
// files carry; a tile shown first from a thumbnail smaller than it needs is decoded again from
// the photo once the other tiles in view have their pictures. What the service stores in the
// cache, and the tiles asked for ahead of the view, wait until the requests in view are done,
// and storing never takes the last worker from them.
class ImageService : public QObject {
    Q_OBJECT
public:
    // Displayable bytes of a RAW or TIFF file (preview or full quality), or none.
    using BytesLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QString path, bool preview)>;
    // Called on the UI thread; a null image means the file cannot be shown.
    using Done = std::function<void(const QImage& image)>;
    // The same for a tile, which may be answered twice: first with a stand-in (`final`
    // false), then with the sharper picture that replaces it.
    using TileDone = std::function<void(const QImage& image, bool final)>;
    using Ticket = std::uint64_t;

    explicit ImageService(int maxRunning = defaultWorkerCount(), QObject* parent = nullptr);
    ~ImageService() override;

    static ImageService& shared();
    // One decoder per core but one, and never fewer than two.
    static int defaultWorkerCount();

    // The desktop's thumbnail cache by default.
    void setThumbnailCache(std::shared_ptr<const DesktopThumbnails> cache);

    // Replaces how RAW and TIFF bytes are obtained (ViewableImageLoader by default).
    void setBytesLoader(BytesLoader loader);

    // One tile the service made, for the developer tools: where its picture came from, the
    // milliseconds from the start of its work to the tile (storing not counted), the tile
    // and the x-large thumbnail made to store (null when none).
    struct TileReport {
        QString path;
        TileSource from = TileSource::none;
        qint64 milliseconds = 0;
        QImage tile;
        QImage thumbnail;
    };
    // Hears of every tile made (not of those the memory cache answers), on the UI thread, once
    // what the service stores for it is stored.
    void setTileReports(std::function<void(const TileReport&)> report);

    // Asks for `path` decoded `width` pixels wide (never enlarged). `done` runs once, unless
    // the ticket is cancelled first or `receiver` is destroyed. A cache hit answers at once.
    Ticket request(const QString& path, int width, bool preview, QObject* receiver, Done done);
    // A gallery tile at most `width` wide whose picture fills `deviceBox` device pixels: from
    // the thumbnail cache, a preview inside the file or the file, and stored in the cache when
    // it was made. A stand-in smaller than the box needs is answered at once and followed by
    // the photo's own picture, unless the ticket is cancelled first. An `ahead` request (a
    // screen not in view yet) waits behind every other piece of work and is answered once: a
    // stand-in is replaced when the tile is asked for in view.
    Ticket requestTile(const QString& path, int width, QSize deviceBox, QObject* receiver, TileDone done,
                       bool ahead = false);
    void cancel(Ticket ticket);

    // Picture decodes started so far (cache hits and dropped requests do not count).
    int decodesStarted() const { return _decodesStarted; }
    int pendingCount() const;
    // Nothing queued or running, thumbnails to store included.
    bool idle() const
    {
        return _running == 0 && _queue.empty() && _sharpQueue.empty() && _aheadQueue.empty() && _stores.empty();
    }

    // The decode itself, blocking: `bytes` decoded upright and reduced to `width` wide
    // (no enlargement), as RGB32 for a JPEG and ARGB32_Premultiplied otherwise. A null
    // image when they are of no format the codec can read.
    static QImage decodeAtWidth(const QByteArray& bytes, int width);

private:
    struct Waiter {
        Ticket ticket;
        QPointer<QObject> receiver;
        bool hasReceiver;
        TileDone done;
    };
    struct Job {
        QString path;
        int width = 0;
        bool preview = false;
        bool tile = false;
        bool ahead = false;
        // Decodes the photo itself for a tile that shows a stand-in.
        bool sharp = false;
        QImage standIn; // what the waiters of a sharp job show meanwhile
        QSize deviceBox;
        QElapsedTimer clock; // since the tile's work began, for its report
        QString cacheSource;
        std::int64_t modifiedMs = 0;
        std::vector<Waiter> waiters;
        bool started = false;
    };
    using JobPtr = std::shared_ptr<Job>;

    class SlotGuard;

    static QString jobKey(const QString& path, int width, const QString& source);
    static ImageCacheKey _cacheKey(const Job& job, const QString& source);
    Ticket _enqueue(JobPtr job, QObject* receiver, TileDone done);
    void pump();
    QCoro::Task<> runJob(JobPtr job);
    QCoro::Task<TileThumbnail> runTile(JobPtr job);
    QCoro::Task<QImage> runSharp(JobPtr job);
    // The stand-in to the job's waiters, who then wait for the sharper picture.
    void _showStandIn(const JobPtr& job, const QImage& standIn);
    // Writes a tile's thumbnail (or its fail/ entry) and gives the thumbnail it made, if any.
    struct Store {
        std::function<QImage()> write;
        std::optional<TileReport> report;
    };
    QCoro::Task<> runStore(Store store);
    void _store(TileThumbnail made, std::optional<TileReport> report);
    std::shared_ptr<const DesktopThumbnails> _thumbnails();
    void finish(const JobPtr& job, const QImage& image, bool final = true);
    bool liveWaiters(Job& job);

    BytesLoader _loader;
    QThreadPool _pool;
    int _maxRunning;
    int _running = 0;
    int _decodesStarted = 0;
    Ticket _nextTicket = 1;
    std::deque<JobPtr> _queue;
    std::deque<JobPtr> _sharpQueue;
    std::deque<JobPtr> _aheadQueue;
    std::deque<Store> _stores;
    std::function<void(const TileReport&)> _tileReports;
    std::shared_ptr<const DesktopThumbnails> _cache;
    QHash<QString, JobPtr> _jobs; // queued or running, by key
    QHash<Ticket, JobPtr> _byTicket;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quilra
