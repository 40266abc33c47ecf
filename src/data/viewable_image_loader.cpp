/*
 * Turns a file path into bytes the viewer can show, in full or preview quality. Files the host can
 * display directly are returned as they are read. The others go to a disk cache first. On a miss,
 * a RAW file tries its embedded JPEG, and then the platform decoder is run. Whatever was produced
 * is written back to the cache. Cache entries are named from a hash of the path, the source's
 * modification time and the quality. They are written beside their final name and renamed into
 * place, and blocking work runs on worker threads.
 */
#include "data/viewable_image_loader.h"

#include "data/platform_raw_decode.h"
#include "data/raw_preview.h"
#include "platform/async/worker_pool.h"
#include "platform/desktop/standard_dirs.h"
#include "platform/fs/file_publish.h"
#include "platform/fs/file_read.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace quilra {

namespace {

// A write killed between staging and renaming leaves its `.part` file behind: each cache
// folder is swept of old ones before the first write into it of a run.
void sweepOnce(const QString& folder)
{
    // Only names that isPartName accepts are removed.
    removeStaleFilesOnce(folder, [](const char* name) { return isPartName(name, ""); });
}

} // namespace

QCoro::Task<std::optional<QByteArray>> ViewableImageLoader::load(QString path)
{
    auto task = _load(std::move(path), _CacheQuality::full);
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QByteArray>> ViewableImageLoader::loadPreview(QString path)
{
    auto task = _load(std::move(path), _CacheQuality::preview);
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QByteArray>> ViewableImageLoader::_load(QString path, _CacheQuality quality)
{
    // A missing path, or one that is not a regular file, gives none before anything else is tried.
    auto existsTask = runOnWorker([path] { return isRegularFile(path); });
    if (!co_await std::move(existsTask))
        co_return std::nullopt;
    // These bytes are passed on without any cache. A read error is passed on to the caller.
    if (!HostDecodableImage::needsHostDecode(path)) {
        auto readTask = runOnWorker([path] { return readWholeFile(path); });
        co_return co_await std::move(readTask);
    }

    auto cacheTask = _readCache(path, quality);
    std::optional<QByteArray> cached = co_await std::move(cacheTask);
    if (cached)
        co_return cached;

    const bool full = quality == _CacheQuality::full;
    // A hit from the embedded JPEG is cached under the requested quality. For example, a full load
    // reads at most 24 MiB of the RAW file, and a preview load reads 12 MiB.
    if (RawPreview::isRawPath(path)) {
        auto jpegTask = _embeddedJpegBounded(path, full ? fullJpegBound : previewJpegBound);
        std::optional<QByteArray> jpeg = co_await std::move(jpegTask);
        if (jpeg) {
            auto writeTask = _writeCache(path, *jpeg, quality);
            co_await std::move(writeTask);
            co_return jpeg;
        }
    }

    // The first decode passes true and is capped at 2560 or 720 pixels on its edge. Only a full
    // load that fails retries with false, and a failed preview gives up at once.
    auto fastTask = PlatformRawDecode::decodeToPng(path, full ? fullMaxEdge : previewMaxEdge, true);
    std::optional<QByteArray> png = co_await std::move(fastTask);
    if (!png && full) {
        auto slowTask = PlatformRawDecode::decodeToPng(path, fullMaxEdge, false);
        png = co_await std::move(slowTask);
    }
    if (!png)
        co_return std::nullopt;
    auto writeTask = _writeCache(path, *png, quality);
    // Awaited before returning, so the entry exists for the next call. Any failure inside only
    // returns early.
    co_await std::move(writeTask);
    co_return png;
}

QCoro::Task<std::optional<QByteArray>> ViewableImageLoader::_embeddedJpegBounded(QString file, std::int64_t bound)
{
    auto task = runOnWorker([file, bound]() -> std::optional<QByteArray> {
        // Only the first `bound` bytes are searched, and a JPEG found there with no bytes counts
        // as none.
        std::optional<QByteArray> jpeg = RawPreview::embeddedJpeg(readFilePrefix(file, bound));
        if (!jpeg || jpeg->isEmpty())
            return std::nullopt;
        return jpeg;
    });
    co_return co_await std::move(task);
}

std::optional<QString> ViewableImageLoader::_cacheFile(const QString& path, _CacheQuality quality)
{
    const QString support = StandardDirs::current().appSupportDir();
    if (support.isEmpty())
        return std::nullopt;
    const QString folder = QDir(support).filePath(QStringLiteral("library/raw_preview"));
    // mkpath also succeeds when the folder already exists, so this runs on every call.
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // The modification time is part of the name. A changed source therefore looks for a new name
    // and never finds its old entry.
    const std::optional<std::int64_t> modified = modifiedMs(path);
    if (!modified)
        return std::nullopt;
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    // This gives names such as "<64 hex digits of SHA-256 of the UTF-8 path>_<ms>_preview_v4.bin".
    const QString name = QString::fromLatin1(hash) + QLatin1Char('_') + QString::number(*modified) + QLatin1Char('_') +
                         QLatin1String(quality == _CacheQuality::full ? "full" : "preview") + QLatin1String("_v4.bin");
    return QDir(folder).filePath(name);
}

QCoro::Task<std::optional<QByteArray>> ViewableImageLoader::_readCache(QString path, _CacheQuality quality)
{
    auto task = runOnWorker([path, quality]() -> std::optional<QByteArray> {
        const std::optional<QString> file = _cacheFile(path, quality);
        if (!file)
            return std::nullopt;
        // A file cut short to nothing (a crash or a full disk before the rename) is no entry.
        const std::optional<std::int64_t> size = regularFileSize(*file);
        if (!size || *size == 0)
            return std::nullopt;
        try {
            return readWholeFile(*file);
        } catch (const FileError&) {
            return std::nullopt;
        }
    });
    co_return co_await std::move(task);
}

QCoro::Task<> ViewableImageLoader::_writeCache(QString path, QByteArray bytes, _CacheQuality quality)
{
    auto task = runOnWorker([path, bytes, quality] {
        const std::optional<QString> file = _cacheFile(path, quality);
        if (!file)
            return;
        // The sweep covers the folder of the entry about to be written, before the first write
        // into it.
        sweepOnce(QFileInfo(*file).path());
        // Written beside the entry and renamed over it, so a reader sees a whole file or none;
        // never forced to disk: a cache entry lost to a crash is only made again.
        QTemporaryFile out(*file + QStringLiteral(".XXXXXX.part"));
        // The file must outlive this object, because the code below either renames it or unlinks
        // it.
        out.setAutoRemove(false);
        if (!out.open())
            return;
        // A short write counts as a failure.
        const bool written = out.write(bytes) == bytes.size();
        out.close();
        const QByteArray temporary = QFile::encodeName(out.fileName());
        // The staging file sits in the same folder, so rename replaces any old entry in one step.
        // If the write was short or the rename failed, the staging file is deleted.
        if (!written || ::rename(temporary.constData(), QFile::encodeName(*file).constData()) != 0)
            ::unlink(temporary.constData());
    });
    co_await std::move(task);
}

} // namespace quilra
