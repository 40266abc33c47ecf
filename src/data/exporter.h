#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quilra {

// Writes each exported JPEG as a new file named after its source; the source is never
// touched.
class Exporter {
public:
    // Writes `bytes` into the export folder under the first free name derived from
    // `displayName` and returns the written file's path. The file appears under its name
    // only once it is complete and on disk, and never replaces an entry already there: a
    // name taken meanwhile moves on to the next number. Errors propagate (FileSystemError).
    QCoro::Task<QString> writeJpeg(std::optional<QString> destination, QByteArray bytes, QString displayName,
                                   std::optional<QString> sourcePath) const;

    // The first free export name for `name` in `folder`: "<base>_exif.jpg", else
    // "<base>_exif_<n>.jpg" for n = 2, 3, … Any directory entry, a dangling link or a
    // folder included, takes a name. Throws FileSystemError when the test fails.
    static QString uniquePath(const QString& folder, const QString& name);

private:
    // The folder to write into: the destination, else the source's folder, else the
    // default export folder; a camera-roll, screenshot or messenger folder is never used.
    static QCoro::Task<QString> _resolveDir(std::optional<QString> sourcePath, std::optional<QString> destination);
};

// The default export folder, and the folders that are poor places for exports.
class ExportPaths {
public:
    ExportPaths() = delete;

    // "Quilra ZQ Studio" in the downloads folder, or in the documents folder when there is
    // no downloads folder. Nothing is created.
    static QCoro::Task<QString> defaultAlbumLabel();
    // The same folder, created with its parents when missing. Throws FileSystemError.
    static QCoro::Task<QString> ensureFilesystemAlbumDir();
    // Camera-roll, screenshot and messenger folders.
    static bool isTransientGalleryDir(const QString& path);
};

} // namespace quilra
