/*
 * Picks an export folder for a JPEG and publishes the bytes there, on a worker thread, under a
 * fresh name. _resolveDir chooses between the destination, the source's folder and the default
 * album under the user's downloads or documents folder, steering away from camera-roll and
 * messenger folders. writeJpeg then stages the bytes once and retries publishing under uniquePath
 * names until one is free.
 */
#include "data/exporter.h"

#include "platform/async/worker_pool.h"
#include "platform/desktop/standard_dirs.h"
#include "platform/fs/file_publish.h"

#include <QDir>
#include <QFileInfo>

namespace quilra {

namespace {

const QString albumName = QStringLiteral("Quilra ZQ Studio");

// Gives up on a folder whose names keep being taken between the test and the publish.
constexpr int maxPublishAttempts = 1000;

QString nonEmpty(const std::optional<QString>& text)
{
    return text ? *text : QString();
}

// The downloads folder, or the documents folder when there is none.
QString userBaseDir()
{
    const StandardDirs& dirs = StandardDirs::current();
    QString base = dirs.downloadsDir();
    // A missing downloads folder comes back as an empty string, hence the fallback.
    if (base.isEmpty())
        base = dirs.documentsDir();
    return base;
}

QString albumPath()
{
    const QString base = userBaseDir();
    if (base.isEmpty())
        throw FileSystemError(QStringLiteral("There is no Downloads or Documents folder to export into"));
    return base + QLatin1Char('/') + albumName;
}

// The last path component without its last extension (a leading dot starts no extension).
QString baseName(const QString& name)
{
    // "a/IMG_1.JPG" gives "IMG_1". ".hidden" keeps its whole name, because a dot at index 0 is not
    // taken as an extension.
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.left(dot) : last;
}

QString parentFolder(const QString& path)
{
    return QFileInfo(path).path();
}

} // namespace

QCoro::Task<QString> Exporter::writeJpeg(std::optional<QString> destination, QByteArray bytes, QString displayName,
                                         std::optional<QString> sourcePath) const
{
    // Makes a deep copy and releases the caller's shared buffer, so this coroutine holds the only
    // reference to its data.
    QByteArray own(bytes.constData(), bytes.size());
    bytes = QByteArray();
    const QString folder = co_await _resolveDir(std::move(sourcePath), std::move(destination));
    auto publish = [folder, own, displayName] {
        makeFolders(folder);
        StagedFile staged(folder, own);
        // The file is staged once. Each attempt asks for a name again, because another writer may
        // take the previous one before publishAs, which refuses to replace an entry.
        for (int attempt = 0; attempt < maxPublishAttempts; ++attempt) {
            const QString path = uniquePath(folder, displayName);
            if (staged.publishAs(path))
                return path;
        }
        throw FileSystemError(QStringLiteral("Cannot find a free file name for '%1' in '%2'").arg(displayName, folder));
    };
    // The lambda already holds the bytes; clearing own leaves it as their sole holder while the
    // worker runs.
    own = QByteArray();
    co_return co_await runOnWorker(std::move(publish));
}

QString Exporter::uniquePath(const QString& folder, const QString& name)
{
    const QString stem = QDir::cleanPath(folder + QLatin1Char('/') + baseName(name) + QStringLiteral("_exif"));
    QString candidate = stem + QStringLiteral(".jpg");
    // For folder "/x" and name "IMG_1.jpg", this tries "/x/IMG_1_exif.jpg", then
    // "/x/IMG_1_exif_2.jpg", counting up.
    for (int n = 2; entryExists(candidate); ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".jpg");
    return candidate;
}

QCoro::Task<QString> Exporter::_resolveDir(std::optional<QString> sourcePath, std::optional<QString> destination)
{
    const QString dest = nonEmpty(destination);
    if (!dest.isEmpty()) {
        // A gallery destination is redirected to the album. A failure to create the album
        // propagates here, unlike in the fallback below.
        if (ExportPaths::isTransientGalleryDir(dest))
            co_return co_await ExportPaths::ensureFilesystemAlbumDir();
        co_return dest;
    }
    const QString source = nonEmpty(sourcePath);
    if (!source.isEmpty()) {
        const QString folder = parentFolder(source);
        if (!ExportPaths::isTransientGalleryDir(folder))
            co_return folder;
    }
    // When the album can't be created, the bare downloads or documents folder is used; with
    // neither, the error is thrown.
    std::optional<QString> album;
    try {
        album = co_await ExportPaths::ensureFilesystemAlbumDir();
    } catch (const FileSystemError&) {
        album.reset();
    }
    if (album)
        co_return *album;
    const QString base = userBaseDir();
    if (base.isEmpty())
        throw FileSystemError(QStringLiteral("There is no Downloads or Documents folder to export into"));
    co_return base;
}

QCoro::Task<QString> ExportPaths::defaultAlbumLabel()
{
    co_return albumPath();
}

QCoro::Task<QString> ExportPaths::ensureFilesystemAlbumDir()
{
    const QString path = albumPath();
    auto create = [path] {
        makeFolders(path);
        return path;
    };
    co_return co_await runOnWorker(std::move(create));
}

bool ExportPaths::isTransientGalleryDir(const QString& path)
{
    const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    return p.contains(QLatin1String("/screenshot")) || p.endsWith(QLatin1String("/dcim"))
        || p.contains(QLatin1String("/dcim/camera")) || p.contains(QLatin1String("/whatsapp/"))
        || (p.contains(QLatin1String("/download")) && p.contains(QLatin1String("telegram")));
}

} // namespace quilra
