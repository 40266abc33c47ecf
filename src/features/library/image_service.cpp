#include "features/library/image_service.h"

#include "data/raw_preview.h"
#include "data/viewable_image_loader.h"
#include "platform/async/detach.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/fs/file_read.h"
#include "platform/image_cache/image_cache.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace quilra {

namespace {

QSize widthSize(QSize size, int width)
{
    if (width <= 0 || size.width() <= width)
        return size;
    // The size is scaled down to `width` with its aspect kept, and is never enlarged; a width of 0
    // or less means no limit. For example, 4000×3000 at 400 gives 400×300, and 4000×3 gives 400×1
    // because a height of 0.3 rounds to 0 and is then raised to 1.
    const int height = std::max(1, int(std::lround(double(size.height()) * width / size.width())));
    return {width, height};
}

PixelImage reduceToWidth(PixelImage image, int width)
{
    const QSize target = widthSize(QSize(image.width(), image.height()), width);
    if (target.width() != image.width() || target.height() != image.height())
        image = resizeLinear(image, target.width(), target.height());
    return image;
}

// Where a tile's stand-in is kept in the image cache, apart from the tile that replaces it.
const QString standInSource = QStringLiteral("tile-stand-in");

// This is the default bytes loader, which is restored when setBytesLoader receives an empty
// function.
QCoro::Task<std::optional<QByteArray>> loadViewableBytes(QString path, bool preview)
{
    if (preview)
        co_return co_await ViewableImageLoader::loadPreview(std::move(path));
    co_return co_await ViewableImageLoader::load(std::move(path));
}

} // namespace

// At least one slot is kept, and the pool gets as many threads as there are slots.
ImageService::ImageService(int maxRunning, QObject* parent)
    : QObject(parent), _loader(loadViewableBytes), _maxRunning(std::max(1, maxRunning))
{
    _pool.setMaxThreadCount(_maxRunning);
}

// Clearing the flag makes every suspended coroutine return on its next check. clear drops pool
// work that has not started, and waitForDone blocks until running work ends.
ImageService::~ImageService()
{
    *_alive = false;
    _pool.clear();
    _pool.waitForDone();
}

ImageService& ImageService::shared()
{
    // The service is created on the first call and never destroyed.
    static ImageService* service = new ImageService(defaultWorkerCount());
    return *service;
}

int ImageService::defaultWorkerCount()
{
    // This is one fewer than the ideal thread count, but at least 2: 8 threads give 7, and 2 give
    // 2.
    return std::max(2, QThread::idealThreadCount() - 1);
}

void ImageService::setThumbnailCache(std::shared_ptr<const DesktopThumbnails> cache)
{
    _cache = std::move(cache);
}

std::shared_ptr<const DesktopThumbnails> ImageService::_thumbnails()
{
    // Made on first use, so that the cache folder is read from the environment of the run.
    if (!_cache)
        _cache = std::make_shared<const DesktopThumbnails>();
    return _cache;
}

void ImageService::setBytesLoader(BytesLoader loader)
{
    _loader = loader ? std::move(loader) : BytesLoader(loadViewableBytes);
}

void ImageService::setTileReports(std::function<void(const TileReport&)> report)
{
    _tileReports = std::move(report);
}

// The key joins source, width and path, as in "tile|256|/p/a.jpg", so one path at another width or
// from another source is a separate job.
QString ImageService::jobKey(const QString& path, int width, const QString& source)
{
    return source + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + path;
}

QImage ImageService::decodeAtWidth(const QByteArray& bytes, int width)
{
    try {
        std::optional<PixelImage> image;
        bool opaque = false;
        if (isHeifImage(bytes)) {
            image = decodeHeif(bytes);
        } else if (sniffImageFormat(bytes) == ImageFormat::jpeg) {
            // JPEG is decoded with its EXIF orientation. The callback asks for a reduced decode
            // only when the upright size is wider than `width`, and an empty size means full size.
            // Any exception or empty result gives a null QImage.
            opaque = true;
            image = decodeJpeg(bytes, exifOrientation(bytes), [width](QSize upright) {
                const QSize wanted = widthSize(upright, width);
                return wanted == upright ? QSize() : wanted;
            });
        } else {
            image = decode(bytes);
        }
        if (!image || image->isNull())
            return {};
        // In the format the screen paints from, so that showing it needs no conversion on
        // the UI thread.
        return toQImage(reduceToWidth(std::move(*image), width))
            .convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    } catch (const std::exception&) {
        return {};
    }
}

ImageService::Ticket ImageService::request(const QString& path, int width, bool preview, QObject* receiver, Done done)
{
    const bool host = HostDecodableImage::needsHostDecode(path);
    auto job = std::make_shared<Job>();
    job->path = path;
    job->width = width;
    job->preview = preview;
    // Only photos decoded by the host keep preview and full results apart in the cache. Other
    // files share the "file" slot whatever `preview` is.
    job->cacheSource = host ? (preview ? QStringLiteral("viewable-preview") : QStringLiteral("viewable-full"))
                            : QStringLiteral("file");
    // The plain callback is adapted to TileDone by dropping its `final` flag.
    return _enqueue(std::move(job), receiver, [done = std::move(done)](const QImage& image, bool) { done(image); });
}

ImageService::Ticket ImageService::requestTile(const QString& path, int width, QSize deviceBox, QObject* receiver,
                                               TileDone done, bool ahead)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->width = width;
    job->preview = true;
    job->tile = true;
    job->ahead = ahead;
    job->deviceBox = deviceBox;
    job->cacheSource = QStringLiteral("tile");
    return _enqueue(std::move(job), receiver, std::move(done));
}

// The key includes the file's modification time, so an edited file misses the cache. A height of 0
// keys by width alone.
ImageCacheKey ImageService::_cacheKey(const Job& job, const QString& source)
{
    return {job.path, job.modifiedMs, QSize(job.width, 0), source};
}

ImageService::Ticket ImageService::_enqueue(JobPtr fresh, QObject* receiver, TileDone done)
{
    // A missing file counts as modification time 0. A ticket is issued even for a cache hit, whose
    // done runs before this returns; cancel then finds nothing to do for it.
    const std::int64_t mtime = modifiedMs(fresh->path).value_or(0);
    const Ticket ticket = _nextTicket++;
    fresh->modifiedMs = mtime;

    if (std::optional<QImage> hit = ImageCache::shared().find(_cacheKey(*fresh, fresh->cacheSource))) {
        done(*hit, true);
        return ticket;
    }
    if (fresh->tile) {
        // A stand-in made before is shown at once; in view, the photo's picture follows.
        if (std::optional<QImage> standIn = ImageCache::shared().find(_cacheKey(*fresh, standInSource))) {
            done(*standIn, false);
            if (fresh->ahead)
                return ticket;
            fresh->sharp = true;
            fresh->standIn = *standIn;
        }
    }

    const QString key = jobKey(fresh->path, fresh->width, fresh->cacheSource);
    JobPtr job = _jobs.value(key);
    // When the pending job has another modification time, the new job takes over the key, and the
    // old one still answers its own waiters. New work goes to the sharp, ahead or in-view queue.
    if (!job || job->modifiedMs != mtime) {
        job = std::move(fresh);
        _jobs.insert(key, job);
        (job->sharp ? _sharpQueue : job->ahead ? _aheadQueue : _queue).push_back(job);
    } else if (job->ahead && !fresh->ahead) {
        // Asked for ahead of the view and now in it: its turn comes with the others in view,
        // and a stand-in it makes is replaced.
        if (!job->started) {
            std::erase(_aheadQueue, job);
            _queue.push_back(job);
        }
        // A job that has already started is not requeued, but clearing `ahead` makes _showStandIn
        // keep it going for a sharp decode.
        job->ahead = false;
    }
    // `hasReceiver` keeps a waiter given no receiver, which is always answered, apart from one
    // whose receiver later reads as null. liveWaiters drops only the latter, and finish skips it.
    job->waiters.push_back({ticket, receiver, receiver != nullptr, std::move(done)});
    _byTicket.insert(ticket, job);
    pump();
    return ticket;
}

void ImageService::cancel(Ticket ticket)
{
    JobPtr job = _byTicket.take(ticket);
    if (!job)
        return;
    std::erase_if(job->waiters, [ticket](const Waiter& w) { return w.ticket == ticket; });
    // A started job runs to its end even with no waiters, and its result still goes into the
    // cache.
    if (!job->started && job->waiters.empty()) {
        std::erase(_queue, job);
        std::erase(_sharpQueue, job);
        std::erase(_aheadQueue, job);
        const QString key = jobKey(job->path, job->width, job->cacheSource);
        if (_jobs.value(key) == job)
            _jobs.remove(key);
    }
}

int ImageService::pendingCount() const
{
    return int(_queue.size() + _sharpQueue.size() + _aheadQueue.size());
}

// Waiters whose receiver is gone are removed together with their tickets. The result tells whether
// anyone is still waiting.
bool ImageService::liveWaiters(Job& job)
{
    std::erase_if(job.waiters, [this](const Waiter& w) {
        if (w.hasReceiver && !w.receiver) {
            _byTicket.remove(w.ticket);
            return true;
        }
        return false;
    });
    return !job.waiters.empty();
}

void ImageService::pump()
{
    // In view first, then the sharper pictures of tiles in view, then storing what was made,
    // then what lies ahead of the view. Storing leaves one worker free, so that a tile coming
    // into view never waits for a photo decoded for the cache.
    while (_running < _maxRunning) {
        // With 4 slots, a store starts only while fewer than 3 are running; with 1 slot, stores
        // may use it. Stores also wait until the in-view and sharp queues are empty.
        const bool storeSlot = _maxRunning == 1 || _running < _maxRunning - 1;
        if (_queue.empty() && _sharpQueue.empty() && !_stores.empty() && storeSlot) {
            Store store = std::move(_stores.front());
            _stores.pop_front();
            ++_running;
            detach(runStore(std::move(store)), "storing a thumbnail");
            continue;
        }
        // The queues are taken in order of priority: in view, then sharp, then ahead.
        std::deque<JobPtr>& queue = !_queue.empty() ? _queue : !_sharpQueue.empty() ? _sharpQueue : _aheadQueue;
        if (queue.empty())
            return;
        JobPtr job = queue.front();
        queue.pop_front();
        // A job whose waiters have all gone is dropped here before it uses a slot.
        if (!liveWaiters(*job)) {
            const QString key = jobKey(job->path, job->width, job->cacheSource);
            if (_jobs.value(key) == job)
                _jobs.remove(key);
            continue;
        }
        job->started = true;
        ++_running;
        ++_decodesStarted;
        detach(runJob(job), "image decode");
    }
}

// Gives back the running slot of one piece of work whose coroutine ends without doing so
// itself, as when its pool work throws (a std::bad_alloc on a huge photo): `giveBack` then
// runs from the event loop, unless the service is gone.
class ImageService::SlotGuard {
public:
    // The shared flag is held by the guard itself, so its destructor can test it after the service
    // is gone. The queued call runs giveBack from the event loop rather than during the
    // coroutine's unwinding.
    SlotGuard(ImageService* service, std::function<void()> giveBack)
        : _service(service), _alive(service->_alive), _giveBack(std::move(giveBack))
    {
    }
    ~SlotGuard()
    {
        if (_giveBack && *_alive)
            QMetaObject::invokeMethod(_service, std::move(_giveBack), Qt::QueuedConnection);
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

    // The work gives its slot back itself.
    void disarm() { _giveBack = nullptr; }

private:
    ImageService* _service;
    std::shared_ptr<bool> _alive;
    std::function<void()> _giveBack;
};

QCoro::Task<> ImageService::runStore(Store store)
{
    const std::shared_ptr<bool> alive = _alive;
    // Releasing the slot and pumping lets the next queued piece of work start.
    const auto giveBack = [this] {
        --_running;
        pump();
    };
    SlotGuard slot(this, giveBack);
    auto task = runOnPool(_pool, std::move(store.write));
    const QImage thumbnail = co_await std::move(task);
    if (!*alive)
        co_return;
    // The report is sent with the thumbnail that was actually written.
    if (store.report && _tileReports) {
        store.report->thumbnail = thumbnail;
        _tileReports(*store.report);
    }
    slot.disarm();
    giveBack();
}

void ImageService::_store(TileThumbnail made, std::optional<TileReport> report)
{
    // Nothing is written when the source is unknown, the tile came from the cache, or there is
    // neither a picture, a later picture nor a failure to record. The report is still sent.
    if (!made.source || made.fromCache || (made.thumbnail.isNull() && !made.thumbnailLater && !made.undecodable)) {
        if (report && _tileReports)
            _tileReports(*report);
        return;
    }
    std::shared_ptr<const DesktopThumbnails> cache = _cache;
    // The write runs later on the pool, in the store queue. A `thumbnailLater` picture is only
    // computed there, and an undecodable photo records a failure for its source instead.
    _stores.push_back({[cache, made = std::move(made)] {
                           if (made.undecodable) {
                               cache->writeFailure(*made.source);
                               return QImage();
                           }
                           const QImage thumbnail = made.thumbnail.isNull() ? made.thumbnailLater() : made.thumbnail;
                           if (!thumbnail.isNull())
                               cache->write(ThumbnailSize::xlarge, *made.source, thumbnail);
                           return thumbnail;
                       },
                       std::move(report)});
}

QCoro::Task<TileThumbnail> ImageService::runTile(JobPtr job)
{
    job->clock.start();
    const std::shared_ptr<bool> alive = _alive;
    const std::shared_ptr<const DesktopThumbnails> cache = _thumbnails();
    const QString path = job->path;
    const int width = job->width;
    const QSize box = job->deviceBox;
    const bool host = HostDecodableImage::needsHostDecode(path);
    // The desktop cache is checked first on the pool. On a miss, photos that are not host-decoded
    // are made from the file right there, keeping the looked-up source for the later write; host
    // photos come back still empty.
    auto lookupTask = runOnPool(_pool, [cache, path, width, box, host] {
        TileThumbnail found = tileFromDesktopCache(*cache, path, width, box.width());
        if (!found.tile.isNull() || found.undecodable || host)
            return found;
        TileThumbnail made = tileFromFile(path, width, box);
        made.source = found.source;
        return made;
    });
    TileThumbnail made = co_await std::move(lookupTask);
    if (!*alive)
        co_return TileThumbnail();
    // Host photos get their preview bytes through `_loader` and are decoded on the pool. The skip
    // on no live waiters avoids decoding for nobody.
    if (host && made.tile.isNull() && !made.undecodable) {
        std::optional<QByteArray> bytes;
        try {
            auto loadTask = _loader(path, true);
            bytes = co_await std::move(loadTask);
        } catch (...) {
            bytes.reset();
        }
        if (!*alive)
            co_return TileThumbnail();
        // No bytes may only mean no host to ask: nothing is recorded then.
        if (!bytes || bytes->isEmpty() || !liveWaiters(*job)) {
            if (_tileReports)
                _tileReports({path, TileSource::undecodable, job->clock.elapsed(), {}, {}});
            co_return TileThumbnail();
        }
        const std::optional<ThumbnailSource> source = made.source;
        QByteArray data = std::move(*bytes);
        auto decodeTask = runOnPool(_pool, [data, width] { return tileFromBytes(data, width); });
        made = co_await std::move(decodeTask);
        if (!*alive)
            co_return TileThumbnail();
        made.source = source;
    }
    // A stand-in's thumbnail comes with the photo's decode that replaces it.
    if (!made.standIn) {
        std::optional<TileReport> report;
        if (_tileReports)
            report = TileReport{path, made.from, job->clock.elapsed(), made.tile, {}};
        _store(made, std::move(report));
    }
    co_return made;
}

QCoro::Task<QImage> ImageService::runSharp(JobPtr job)
{
    const std::shared_ptr<bool> alive = _alive;
    const QString path = job->path;
    const int width = job->width;
    auto decodeTask = runOnPool(_pool, [path, width] {
        // A sharp tile is decoded from the full photo, and its source is set from the path so the
        // result can be stored.
        TileThumbnail made = tileFromPhoto(path, width);
        made.source = ThumbnailSource::of(path);
        return made;
    });
    TileThumbnail made = co_await std::move(decodeTask);
    if (!*alive)
        co_return QImage();
    // A photo that does not decode keeps its stand-in as its tile, and is not recorded as
    // one that cannot be shown.
    if (made.tile.isNull()) {
        if (_tileReports)
            _tileReports({path, TileSource::thumbnail, job->clock.elapsed(), job->standIn, {}});
        co_return job->standIn;
    }
    ImageCache::shared().remove(_cacheKey(*job, standInSource));
    QImage tile = made.tile;
    std::optional<TileReport> report;
    if (_tileReports)
        report = TileReport{path, made.from, job->clock.elapsed(), tile, {}};
    _store(std::move(made), std::move(report));
    co_return tile;
}

void ImageService::_showStandIn(const JobPtr& job, const QImage& standIn)
{
    job->standIn = standIn;
    ImageCache::shared().insert(_cacheKey(*job, standInSource), standIn);
    // An ahead request has what it asked for: the photo is decoded once the tile is in view.
    if (job->ahead || !liveWaiters(*job)) {
        finish(job, standIn, false);
        return;
    }
    // The slot is given back without finishing, and the job goes to the sharp queue as not
    // started. Its waiters keep their tickets for the sharp result.
    --_running;
    job->sharp = true;
    job->started = false;
    _sharpQueue.push_back(job);
    // From a copy: a waiter may cancel its ticket, or ask again, in its answer.
    const std::vector<Waiter> waiters = job->waiters;
    for (const Waiter& w : waiters) {
        if (_byTicket.value(w.ticket) == job && (!w.hasReceiver || w.receiver))
            w.done(standIn, false);
    }
    pump();
}

QCoro::Task<> ImageService::runJob(JobPtr job)
{
    const std::shared_ptr<bool> alive = _alive;
    // Its callers hear of a decode that failed as of a picture that cannot be shown, or keep
    // the stand-in they show.
    SlotGuard slot(this, [this, job] { finish(job, job->standIn); });
    QImage image;
    const int width = job->width;
    if (job->sharp) {
        auto sharpTask = runSharp(job);
        image = co_await std::move(sharpTask);
    } else if (job->tile) {
        auto tileTask = runTile(job);
        const TileThumbnail made = co_await std::move(tileTask);
        if (!*alive)
            co_return;
        if (made.standIn) {
            // _showStandIn handles the slot itself, either by finishing or by releasing it for the
            // requeue.
            slot.disarm();
            _showStandIn(job, made.tile);
            co_return;
        }
        image = made.tile;
    } else if (HostDecodableImage::needsHostDecode(job->path)) {
        std::optional<QByteArray> bytes;
        try {
            auto loadTask = _loader(job->path, job->preview);
            bytes = co_await std::move(loadTask);
        } catch (...) {
            bytes.reset();
        }
        if (!*alive)
            co_return;
        // Missing or empty bytes, or no live waiters, leave the image null, and finish then
        // reports a null image.
        if (bytes && !bytes->isEmpty() && liveWaiters(*job)) {
            QByteArray data = std::move(*bytes);
            auto decodeTask = runOnPool(_pool, [data, width] { return decodeAtWidth(data, width); });
            image = co_await std::move(decodeTask);
        }
    } else {
        const QString path = job->path;
        auto decodeTask = runOnPool(_pool, [path, width] {
            try {
                // Folders and missing paths give a null image without any read.
                if (!isRegularFile(path))
                    return QImage();
                return decodeAtWidth(readWholeFile(path), width);
            } catch (const std::exception&) {
                return QImage();
            }
        });
        image = co_await std::move(decodeTask);
    }
    if (!*alive)
        co_return;
    // Only real pictures are cached, so a failed decode is tried again on the next request.
    if (!image.isNull())
        ImageCache::shared().insert(_cacheKey(*job, job->cacheSource), image);
    slot.disarm();
    finish(job, image);
}

void ImageService::finish(const JobPtr& job, const QImage& image, bool final)
{
    // Only a job still mapped under its key is removed, so a newer job with the same key stays.
    --_running;
    const QString key = jobKey(job->path, job->width, job->cacheSource);
    if (_jobs.value(key) == job)
        _jobs.remove(key);
    // The waiters and their tickets are removed before any callback runs, so a cancel or a new
    // request from inside a callback sees a clean job. clear() empties the moved-from vector,
    // whose state would otherwise be unspecified.
    std::vector<Waiter> waiters = std::move(job->waiters);
    job->waiters.clear();
    for (const Waiter& w : waiters)
        _byTicket.remove(w.ticket);
    for (const Waiter& w : waiters) {
        if (!w.hasReceiver || w.receiver)
            w.done(image, final);
    }
    pump();
}

} // namespace quilra
