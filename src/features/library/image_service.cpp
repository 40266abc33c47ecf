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

QCoro::Task<std::optional<QByteArray>> loadViewableBytes(QString path, bool preview)
{
    if (preview)
        co_return co_await ViewableImageLoader::loadPreview(std::move(path));
    co_return co_await ViewableImageLoader::load(std::move(path));
}

} // namespace

ImageService::ImageService(int maxRunning, QObject* parent)
    : QObject(parent), _loader(loadViewableBytes), _maxRunning(std::max(1, maxRunning))
{
    _pool.setMaxThreadCount(_maxRunning);
}

ImageService::~ImageService()
{
    *_alive = false;
    _pool.clear();
    _pool.waitForDone();
}

ImageService& ImageService::shared()
{
    static ImageService* service = new ImageService(defaultWorkerCount());
    return *service;
}

int ImageService::defaultWorkerCount()
{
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
    job->cacheSource = host ? (preview ? QStringLiteral("viewable-preview") : QStringLiteral("viewable-full"))
                            : QStringLiteral("file");
    return _enqueue(std::move(job), receiver, std::move(done));
}

ImageService::Ticket ImageService::requestTile(const QString& path, int width, int deviceWidth, QObject* receiver,
                                               Done done, bool ahead)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->width = width;
    job->preview = true;
    job->tile = true;
    job->ahead = ahead;
    job->deviceWidth = deviceWidth;
    job->cacheSource = QStringLiteral("tile");
    return _enqueue(std::move(job), receiver, std::move(done));
}

ImageService::Ticket ImageService::_enqueue(JobPtr fresh, QObject* receiver, Done done)
{
    const std::int64_t mtime = modifiedMs(fresh->path).value_or(0);
    const Ticket ticket = _nextTicket++;

    if (std::optional<QImage> hit
        = ImageCache::shared().find({fresh->path, mtime, QSize(fresh->width, 0), fresh->cacheSource})) {
        done(*hit);
        return ticket;
    }

    const QString key = jobKey(fresh->path, fresh->width, fresh->cacheSource);
    JobPtr job = _jobs.value(key);
    if (!job || job->modifiedMs != mtime) {
        job = std::move(fresh);
        job->modifiedMs = mtime;
        _jobs.insert(key, job);
        (job->ahead ? _aheadQueue : _queue).push_back(job);
    } else if (job->ahead && !fresh->ahead && !job->started) {
        // Asked for ahead of the view and now in it: its turn comes with the others in view.
        job->ahead = false;
        std::erase(_aheadQueue, job);
        _queue.push_back(job);
    }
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
    if (!job->started && job->waiters.empty()) {
        std::erase(_queue, job);
        std::erase(_aheadQueue, job);
        const QString key = jobKey(job->path, job->width, job->cacheSource);
        if (_jobs.value(key) == job)
            _jobs.remove(key);
    }
}

int ImageService::pendingCount() const
{
    return int(_queue.size() + _aheadQueue.size());
}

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
    // In view first, then storing what was made, then what lies ahead of the view.
    while (_running < _maxRunning) {
        if (_queue.empty() && !_stores.empty()) {
            Store store = std::move(_stores.front());
            _stores.pop_front();
            ++_running;
            detach(runStore(std::move(store)), "storing a thumbnail");
            continue;
        }
        std::deque<JobPtr>& queue = _queue.empty() ? _aheadQueue : _queue;
        if (queue.empty())
            return;
        JobPtr job = queue.front();
        queue.pop_front();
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
    const auto giveBack = [this] {
        --_running;
        pump();
    };
    SlotGuard slot(this, giveBack);
    auto task = runOnPool(_pool, std::move(store.write));
    const QImage thumbnail = co_await std::move(task);
    if (!*alive)
        co_return;
    if (store.report && _tileReports) {
        store.report->thumbnail = thumbnail;
        _tileReports(*store.report);
    }
    slot.disarm();
    giveBack();
}

void ImageService::_store(TileThumbnail made, std::optional<TileReport> report)
{
    if (!made.source || made.fromCache || (made.thumbnail.isNull() && !made.thumbnailLater && !made.undecodable)) {
        if (report && _tileReports)
            _tileReports(*report);
        return;
    }
    std::shared_ptr<const DesktopThumbnails> cache = _cache;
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

QCoro::Task<QImage> ImageService::runTile(JobPtr job)
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<bool> alive = _alive;
    const std::shared_ptr<const DesktopThumbnails> cache = _thumbnails();
    const QString path = job->path;
    const int width = job->width;
    const int deviceWidth = job->deviceWidth;
    const bool host = HostDecodableImage::needsHostDecode(path);
    auto lookupTask = runOnPool(_pool, [cache, path, width, deviceWidth, host] {
        TileThumbnail found = tileFromDesktopCache(*cache, path, width, deviceWidth);
        if (!found.tile.isNull() || found.undecodable || host)
            return found;
        TileThumbnail made = tileFromFile(path, width);
        made.source = found.source;
        return made;
    });
    TileThumbnail made = co_await std::move(lookupTask);
    if (!*alive)
        co_return QImage();
    if (host && made.tile.isNull() && !made.undecodable) {
        std::optional<QByteArray> bytes;
        try {
            auto loadTask = _loader(path, true);
            bytes = co_await std::move(loadTask);
        } catch (...) {
            bytes.reset();
        }
        if (!*alive)
            co_return QImage();
        // No bytes may only mean no host to ask: nothing is recorded then.
        if (!bytes || bytes->isEmpty() || !liveWaiters(*job)) {
            if (_tileReports)
                _tileReports({path, TileSource::undecodable, clock.elapsed(), {}, {}});
            co_return QImage();
        }
        const std::optional<ThumbnailSource> source = made.source;
        QByteArray data = std::move(*bytes);
        auto decodeTask = runOnPool(_pool, [data, width] { return tileFromBytes(data, width); });
        made = co_await std::move(decodeTask);
        if (!*alive)
            co_return QImage();
        made.source = source;
    }
    QImage tile = made.tile;
    std::optional<TileReport> report;
    if (_tileReports)
        report = TileReport{path, made.from, clock.elapsed(), tile, {}};
    _store(std::move(made), std::move(report));
    co_return tile;
}

QCoro::Task<> ImageService::runJob(JobPtr job)
{
    const std::shared_ptr<bool> alive = _alive;
    // Its callers hear of a decode that failed as of a picture that cannot be shown.
    SlotGuard slot(this, [this, job] { finish(job, QImage()); });
    QImage image;
    const int width = job->width;
    if (job->tile) {
        auto tileTask = runTile(job);
        image = co_await std::move(tileTask);
        if (!*alive)
            co_return;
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
        if (bytes && !bytes->isEmpty() && liveWaiters(*job)) {
            QByteArray data = std::move(*bytes);
            auto decodeTask = runOnPool(_pool, [data, width] { return decodeAtWidth(data, width); });
            image = co_await std::move(decodeTask);
        }
    } else {
        const QString path = job->path;
        auto decodeTask = runOnPool(_pool, [path, width] {
            try {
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
    if (!image.isNull())
        ImageCache::shared().insert({job->path, job->modifiedMs, QSize(job->width, 0), job->cacheSource}, image);
    slot.disarm();
    finish(job, image);
}

void ImageService::finish(const JobPtr& job, const QImage& image)
{
    --_running;
    const QString key = jobKey(job->path, job->width, job->cacheSource);
    if (_jobs.value(key) == job)
        _jobs.remove(key);
    std::vector<Waiter> waiters = std::move(job->waiters);
    job->waiters.clear();
    for (const Waiter& w : waiters)
        _byTicket.remove(w.ticket);
    for (const Waiter& w : waiters) {
        if (!w.hasReceiver || w.receiver)
            w.done(image);
    }
    pump();
}

} // namespace quilra
