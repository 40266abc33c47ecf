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
    static ImageService* service = new ImageService(2);
    return *service;
}

void ImageService::setBytesLoader(BytesLoader loader)
{
    _loader = loader ? std::move(loader) : BytesLoader(loadViewableBytes);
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
    const QString source = host ? (preview ? QStringLiteral("viewable-preview") : QStringLiteral("viewable-full"))
                                : QStringLiteral("file");
    const std::int64_t mtime = modifiedMs(path).value_or(0);
    const Ticket ticket = _nextTicket++;

    if (std::optional<QImage> hit = ImageCache::shared().find({path, mtime, QSize(width, 0), source})) {
        done(*hit);
        return ticket;
    }

    const QString key = jobKey(path, width, source);
    JobPtr job = _jobs.value(key);
    if (!job || job->modifiedMs != mtime) {
        job = std::make_shared<Job>();
        job->path = path;
        job->width = width;
        job->preview = preview;
        job->cacheSource = source;
        job->modifiedMs = mtime;
        _jobs.insert(key, job);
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
        const QString key = jobKey(job->path, job->width, job->cacheSource);
        if (_jobs.value(key) == job)
            _jobs.remove(key);
    }
}

int ImageService::pendingCount() const
{
    return int(_queue.size());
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
    while (_running < _maxRunning && !_queue.empty()) {
        JobPtr job = _queue.front();
        _queue.pop_front();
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

QCoro::Task<> ImageService::runJob(JobPtr job)
{
    const std::shared_ptr<bool> alive = _alive;
    QImage image;
    const int width = job->width;
    if (HostDecodableImage::needsHostDecode(job->path)) {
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
