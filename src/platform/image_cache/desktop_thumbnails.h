#pragma once

// The desktop's shared thumbnail cache, as the freedesktop.org Thumbnail Managing Standard
// lays it out: $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails) with large/ (256 pixels)
// and x-large/ (512) PNGs named by the MD5 of the file's URI, each carrying the URI and the
// file's modification time in its text chunks, and fail/<program>/ for files that could not
// be thumbnailed. A thumbnail made by another program is used as it is; one whose URI or
// modification time does not match the file, or that is no valid thumbnail (texts or image
// data beyond what a thumbnail holds), is ignored (and made again by the caller). The cache
// is read and written only where its folders, from the one holding it down, are private
// (platform/fs/private_folders.h).

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quilra {

enum class ThumbnailSize { large = 256, xlarge = 512 };

// The original file as the standard identifies it.
struct ThumbnailSource {
    QString uri;              // file:// URI of the absolute path, percent-encoded
    std::int64_t mtime = 0;   // seconds since the epoch
    std::int64_t size = 0;    // bytes

    // None when the file's status cannot be read.
    static std::optional<ThumbnailSource> of(const QString& path);
};

class DesktopThumbnails {
public:
    // Puts `bytes` into `folder/name` (the folder may not exist yet). Throws FileWriteError.
    using Writer = std::function<void(const QString& folder, const QString& name, const QByteArray& bytes)>;

    static constexpr const char* failFolderName = "quilra-zq-studio-1.0";
    // Our thumbnails carry "<softwareName> <thumbnailVersion>" as their Software text; ours
    // of an older version (or none) are made again.
    static constexpr const char* softwareName = "Quilra ZQ Studio";
    static constexpr int thumbnailVersion = 2;

    // The desktop's cache: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString desktopRoot();

    explicit DesktopThumbnails(QString root = desktopRoot());

    const QString& root() const { return _root; }
    // Replaces how files are written (the default: writeCacheFilePrivately below the root).
    void setWriter(Writer writer);

    // Turns a matching thumbnail's PNG into pixels, no side above `maxEdge`; none or
    // CodecError when it cannot. Replaceable to see what gets decoded (the default: decode).
    using Decoder = std::function<std::optional<PixelImage>(const QByteArray& png, int maxEdge)>;
    void setDecoder(Decoder decoder);
    // The libdeflate path of thumbnail_png.h, else decodePng, refusing image data past the
    // last row.
    static std::optional<PixelImage> decode(const QByteArray& png, int maxEdge);

    // The file:// URI of the absolute path as GLib's g_filename_to_uri writes it.
    static QString fileUri(const QString& path);
    // MD5 of the URI in lower-case hexadecimal, ".png".
    static QString fileName(const QString& uri);
    QString folder(ThumbnailSize size) const;
    QString failFolder() const;

    // The thumbnail of that size when one exists for the file as it is now, no larger than
    // the size's edge (a larger one, told from its header, is not decoded) and not one of
    // ours of an older version.
    std::optional<PixelImage> read(ThumbnailSize size, const ThumbnailSource& source) const;
    // True when this program recorded that the file, as it is now, cannot be thumbnailed.
    bool hasFailure(const ThumbnailSource& source) const;

    // Stores `image` (at most the size's edge) as the file's thumbnail; false when it could
    // not be written.
    bool write(ThumbnailSize size, const ThumbnailSource& source, const QImage& image) const;
    bool writeFailure(const ThumbnailSource& source) const;

    // How the pixels are deflated: a zlib level and libpng's PNG_FILTER_* flags.
    struct Compression {
        int level;
        int filters;
    };
    static const Compression compression;

    // The PNG with the standard's text chunks, deflated, RGB unless the picture has
    // transparent pixels.
    static QByteArray encode(const QImage& image, const ThumbnailSource& source);
    static QByteArray encode(const QImage& image, const ThumbnailSource& source, Compression how);

private:
    struct Entry {
        QByteArray png;
        QHash<QString, QString> text;
    };
    // The entry at `path` when it is the file's as it is now and, for a `maxEdge` above 0,
    // its header declares no side above it.
    std::optional<Entry> _matching(const QString& path, const ThumbnailSource& source, int maxEdge) const;
    bool _put(const QString& folder, const QString& name, const QByteArray& bytes) const;

    QString _root;
    Writer _writer;
    Decoder _decoder;
};

// Writes `bytes` as `folder/name` through a temporary file (mode 0600) renamed over it,
// creating the folder with mode 0700 when needed; not forced to disk. The folders from the
// one holding `root` (by default `folder` itself) down to `folder` must be private
// (preparePrivateFolders); those from `root` down are set to 0700. Staging files over an hour
// old (from a killed writer) are removed before the run's first write into a folder. Throws
// FileWriteError.
void writeCacheFilePrivately(const QString& folder, const QString& name, const QByteArray& bytes,
                             const QString& root = {});

} // namespace quilra
