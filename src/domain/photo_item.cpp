/*
 * Builds shared photo objects and reads their bytes asynchronously. The private constructor forces
 * creation through `create`, so every object is owned by a `shared_ptr`, which `shared_from_this`
 * in the coroutines requires. `readBytes` returns cached bytes or reads the whole file on a worker
 * and caches it. `readViewableBytes` first tries the embedded preview JPEG of a RAW file, then the
 * platform decode to PNG, and otherwise falls back to `readBytes`.
 */
#include "domain/photo_item.h"

#include "data/platform_raw_decode.h"
#include "data/raw_preview.h"
#include "domain/state_error.h"
#include "platform/async/worker_pool.h"
#include "platform/fs/file_read.h"

namespace quilra {

PhotoItem::PhotoItem(QString id, QString name, ExifData exif, std::optional<QString> path,
                     std::optional<QByteArray> bytes)
    : id(std::move(id)), name(std::move(name)), exif(std::move(exif)), path(std::move(path)), bytes(std::move(bytes))
{
}

std::shared_ptr<PhotoItem> PhotoItem::create(QString id, QString name, ExifData exif, std::optional<QString> path,
                                             std::optional<QByteArray> bytes)
{
    return std::shared_ptr<PhotoItem>(
        new PhotoItem(std::move(id), std::move(name), std::move(exif), std::move(path), std::move(bytes)));
}

std::shared_ptr<PhotoItem> PhotoItem::fromPath(const QString& path, ExifData exif, int index)
{
    // For example, path "/a/b.jpg" with index 3 gives id "/a/b.jpg-3" and name "b.jpg".
    return create(path + QLatin1Char('-') + QString::number(index), path.section(QLatin1Char('/'), -1),
                  std::move(exif), path);
}

std::shared_ptr<PhotoItem> PhotoItem::fromPicked(const QString& name, const std::optional<QString>& path,
                                                 const std::optional<QByteArray>& bytes, ExifData exif, int index)
{
    // When a path exists, the given bytes are dropped and the file is read later instead.
    return create(path.value_or(name) + QLatin1Char('-') + QString::number(index), name, std::move(exif), path,
                  path ? std::nullopt : bytes);
}

QCoro::Task<QByteArray> PhotoItem::readBytes()
{
    // Holding this pointer keeps the object alive across every co_await below.
    const std::shared_ptr<PhotoItem> self = shared_from_this();
    // A copy: QCoro moves from an lvalue given to co_return, which would empty the cache.
    if (self->bytes)
        co_return QByteArray(*self->bytes);
    if (!self->path)
        throw StateError(QStringLiteral("Photo %1 has no bytes or path").arg(self->name));
    const QString file = *self->path;
    // The lambda captures a copy of the path, so the worker does not touch the object.
    auto readTask = runOnWorker([file] { return readWholeFile(file); });
    QByteArray read = co_await std::move(readTask);
    // The bytes are cached only after the read succeeds. Two overlapping calls can each read the
    // file.
    self->bytes = read;
    co_return read;
}

QCoro::Task<QByteArray> PhotoItem::readViewableBytes()
{
    const std::shared_ptr<PhotoItem> self = shared_from_this();
    if (self->path && HostDecodableImage::needsHostDecode(*self->path)) {
        if (self->isRaw()) {
            auto sourceTask = self->readBytes();
            const QByteArray source = co_await std::move(sourceTask);
            auto jpegTask = runOnWorker([source] { return RawPreview::embeddedJpeg(source); });
            std::optional<QByteArray> jpeg = co_await std::move(jpegTask);
            // An absent or empty embedded JPEG falls through to the host decode.
            if (jpeg && !jpeg->isEmpty())
                co_return *jpeg;
        }
        auto pngTask = PlatformRawDecode::decodeToPng(*self->path, viewableMaxEdge, true);
        std::optional<QByteArray> png = co_await std::move(pngTask);
        if (png && !png->isEmpty())
            co_return *png;
    }
    // This is reached for files that need no host decode, or when both decodes gave nothing.
    auto bytesTask = self->readBytes();
    co_return co_await std::move(bytesTask);
}

bool PhotoItem::isRaw() const
{
    return path && RawPreview::isRawPath(*path);
}

bool PhotoItem::hasPath() const
{
    return path && !path->isEmpty();
}

} // namespace quilra
