/*
 * Reads and writes the desktop's shared thumbnail cache, where each file's PNG is stored under the
 * MD5 of its URI and carries text keys for that URI, its modification time and its size. Reading
 * first checks that the folders are private. It then caps the file size, caps the picture edge
 * from IHDR, matches the keys against a ThumbnailSource, and drops entries an older version of
 * this program wrote, all before a replaceable decoder runs. Writing encodes with libpng, adds the
 * same keys, and passes the bytes to a replaceable writer. The default writer prepares private
 * folders, sweeps old staging files once per folder, and renames a mkstemp file into place.
 * Failures on either side come back as empty results or false.
 */
#include "platform/image_cache/desktop_thumbnails.h"

#include "platform/bytes/byte_reader.h"
#include "platform/codec/png_decode.h"
#include "platform/fs/file_publish.h"
#include "platform/fs/file_read.h"
#include "platform/fs/file_write.h"
#include "platform/fs/private_folders.h"
#include "platform/image_cache/thumbnail_png.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <glib.h>
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

// 16 MiB; readWholeFile refuses larger entries before reading any of their bytes.
constexpr std::int64_t maxThumbnailBytes = 16 << 20;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The staging name writeCacheFilePrivately gives an entry `.<name>.XXXXXX`, for the entries
// of this cache: `.<32 hexadecimal digits>.png.` and six more characters.
bool isThumbnailStagingName(const char* name)
{
    // Length 44: the dot, the 32 hexadecimal digits of the MD5, ".png." and mkstemp's six
    // characters.
    if (std::strlen(name) != 1 + 32 + 5 + 6 || name[0] != '.' || std::strncmp(name + 33, ".png.", 5) != 0)
        return false;
    for (int i = 1; i <= 32; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size in the IHDR chunk, which the format puts first.
std::optional<PngHeader> pngHeader(const QByteArray& png)
{
    // At least 29 bytes: the signature, the chunk length and type, and the 13 IHDR bytes.
    if (!png.startsWith("\x89PNG\r\n\x1a\n") || png.size() < 8 + 8 + 13)
        return std::nullopt;
    const ByteReader r(png, false);
    // The first chunk must be IHDR with length 13; width and height follow its type at offsets 16
    // and 20.
    if (*r.u32(8) != 13 || QByteArrayView(png.constData() + 12, 4) != "IHDR")
        return std::nullopt;
    return PngHeader{*r.u32(16), *r.u32(20)};
}

// Made by this program before its thumbnails had their colours right.
bool olderOfOurs(const QString& software)
{
    const QString name = QLatin1String(DesktopThumbnails::softwareName);
    if (software != name && !software.startsWith(name + QLatin1Char(' ')))
        return false;
    bool ok = false;
    // The version follows the name after a space: "<name> 5" gives 5. A bare name or an unreadable
    // number counts as older, as does any version below thumbnailVersion.
    const int version = software.mid(name.size()).trimmed().toInt(&ok);
    return !ok || version < DesktopThumbnails::thumbnailVersion;
}

// Pixels the encoder must keep: an opaque picture in an alpha format is stored as RGB.
bool hasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    // Converting to ARGB32 lets every pixel be read as a QRgb whatever the source format; a single
    // non-opaque pixel keeps the alpha channel.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return true;
        }
    }
    return false;
}

void appendText(std::vector<png_text>& texts, const char* key, const QByteArray& value)
{
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    // libpng takes non-const pointers. They point into the caller's arrays, which encode keeps
    // alive until the PNG is written.
    t.key = const_cast<char*>(key);
    t.text = const_cast<char*>(value.constData());
    t.text_length = std::size_t(value.size());
    texts.push_back(t);
}

} // namespace

std::optional<ThumbnailSource> ThumbnailSource::of(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Whole seconds of the modification time, the same unit Thumb::MTime is compared in.
    return ThumbnailSource{DesktopThumbnails::fileUri(path), std::int64_t(st.st_mtime), std::int64_t(st.st_size)};
}

QString DesktopThumbnails::desktopRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An empty or relative XDG_CACHE_HOME is ignored in favour of ~/.cache.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/thumbnails");
}

DesktopThumbnails::DesktopThumbnails(QString root) : _root(std::move(root)), _decoder(decode)
{
    // Installs the default writer, which captures _root; the initialiser list has already set
    // _root.
    setWriter(nullptr);
}

void DesktopThumbnails::setDecoder(Decoder decoder)
{
    // An empty decoder restores the built-in decode.
    _decoder = decoder ? std::move(decoder) : Decoder(decode);
}

void DesktopThumbnails::setWriter(Writer writer)
{
    if (writer) {
        _writer = std::move(writer);
        return;
    }
    // The root is captured by value. The default writer starts its privacy checks at the root's
    // parent folder.
    _writer = [root = _root](const QString& folder, const QString& name, const QByteArray& bytes) {
        writeCacheFilePrivately(folder, name, bytes, root);
    };
}

QString DesktopThumbnails::fileUri(const QString& path)
{
    // As the file manager names it: GLib escapes more than a URL must (";", "[", "]").
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    gchar* uri = g_filename_to_uri(native.constData(), nullptr, nullptr);
    // When GLib cannot convert the path, Qt's encoding still gives a URI, though not necessarily
    // the same one the file manager would use.
    if (!uri)
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString out = QString::fromUtf8(uri);
    g_free(uri);
    return out;
}

QString DesktopThumbnails::fileName(const QString& uri)
{
    // The hex MD5 of the URI's UTF-8 bytes gives 32 digits plus ".png", the form
    // isThumbnailStagingName expects.
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

QString DesktopThumbnails::folder(ThumbnailSize size) const
{
    // Every size other than large maps to x-large.
    return _root + (size == ThumbnailSize::large ? QStringLiteral("/large") : QStringLiteral("/x-large"));
}

QString DesktopThumbnails::failFolder() const
{
    return _root + QStringLiteral("/fail/") + QLatin1String(failFolderName);
}

std::optional<DesktopThumbnails::Entry> DesktopThumbnails::_matching(const QString& path, const ThumbnailSource& source,
                                                                     int maxEdge) const
{
    // What another user could have put there is not what this file looks like.
    if (!arePrivateFolders(QFileInfo(_root).absolutePath(), QFileInfo(path).absolutePath()))
        return std::nullopt;
    Entry entry;
    QByteArray& png = entry.png;
    try {
        // Catches a non-regular entry before readWholeFile opens it; this and any read failure
        // both mean no entry.
        if (!isRegularFile(path))
            return std::nullopt;
        png = readWholeFile(path, maxThumbnailBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // Before anything else: a few hundred bytes can declare a picture of gigabytes.
    const std::optional<PngHeader> header = pngHeader(png);
    // A maxEdge of 0 skips the edge check, as failure entries use. With maxEdge 256, a header of
    // 300 by 200 is rejected.
    if (!header || header->width == 0 || header->height == 0
        || (maxEdge > 0 && (header->width > std::uint32_t(maxEdge) || header->height > std::uint32_t(maxEdge))))
        return std::nullopt;
    // Missing or unreadable text chunks make the entry unusable.
    std::optional<QHash<QString, QString>> texts = thumbnailTexts(png);
    if (!texts)
        return std::nullopt;
    entry.text = std::move(*texts);
    const QHash<QString, QString>& text = entry.text;
    bool mtimeOk = false;
    const qlonglong mtime = text.value(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&mtimeOk);
    // URI and MTime must both be present and equal to the source's; MTime is read as a whole
    // number after trimming.
    if (text.value(QStringLiteral("Thumb::URI")) != source.uri || !mtimeOk || mtime != source.mtime)
        return std::nullopt;
    // Optional in the standard; when given, a file rewritten within the same second with
    // another length is still told apart.
    bool sizeOk = false;
    const qlonglong size = text.value(QStringLiteral("Thumb::Size")).trimmed().toLongLong(&sizeOk);
    // An absent or unreadable Size key is not compared.
    if (sizeOk && size != source.size)
        return std::nullopt;
    return entry;
}

std::optional<PixelImage> DesktopThumbnails::read(ThumbnailSize size, const ThumbnailSource& source) const
{
    // The enum's value is the largest edge allowed, both for the header check and for the decoder.
    const int edge = int(size);
    const std::optional<Entry> entry = _matching(folder(size) + QLatin1Char('/') + fileName(source.uri), source, edge);
    // An entry an older version of this program wrote is treated as absent.
    if (!entry || olderOfOurs(entry->text.value(QStringLiteral("Software"))))
        return std::nullopt;
    try {
        std::optional<PixelImage> image = _decoder(entry->png, edge);
        // Decoder exceptions and null images both count as a miss.
        if (!image || image->isNull())
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PixelImage> DesktopThumbnails::decode(const QByteArray& png, int maxEdge)
{
    // When decodeThumbnailPng returns nothing, decodePng takes over with the same edge limit.
    if (std::optional<PixelImage> fast = decodeThumbnailPng(png, maxEdge))
        return fast;
    return decodePng(png, 1, maxEdge, nullptr, PngDataPastRows::refused);
}

bool DesktopThumbnails::hasFailure(const ThumbnailSource& source) const
{
    return _matching(failFolder() + QLatin1Char('/') + fileName(source.uri), source, 0).has_value();
}

bool DesktopThumbnails::write(ThumbnailSize size, const ThumbnailSource& source, const QImage& image) const
{
    const QByteArray png = encode(image, source);
    // An encoding failure returns false without calling the writer.
    return !png.isEmpty() && _put(folder(size), fileName(source.uri), png);
}

bool DesktopThumbnails::writeFailure(const ThumbnailSource& source) const
{
    // The standard asks for a PNG carrying the keys; its picture is of no use.
    QImage dot(1, 1, QImage::Format_ARGB32);
    // A transparent pixel makes hasTransparency true, so the dot is stored as RGBA.
    dot.fill(Qt::transparent);
    const QByteArray png = encode(dot, source);
    return !png.isEmpty() && _put(failFolder(), fileName(source.uri), png);
}

bool DesktopThumbnails::_put(const QString& folder, const QString& name, const QByteArray& bytes) const
{
    try {
        // Any std::exception from the writer, FileWriteError included, becomes false.
        _writer(folder, name, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Chosen by BM_TileFromThumbnailCacheAt and BM_ThumbnailBytesCameraJpeg: with the Up filter
// a row unfilters without waiting on its left neighbours, and beyond level 3 zlib makes
// photos' thumbnails no smaller, only slower to write.
const DesktopThumbnails::Compression DesktopThumbnails::compression = {3, PNG_FILTER_UP};

QByteArray DesktopThumbnails::encode(const QImage& image, const ThumbnailSource& source)
{
    return encode(image, source, compression);
}

QByteArray DesktopThumbnails::encode(const QImage& image, const ThumbnailSource& source, Compression how)
{
    if (image.isNull())
        return {};
    // Everything with a destructor is made before the setjmp: a png_error skips the frames
    // between it and libpng.
    const bool alpha = hasTransparency(image);
    // RGB888 and RGBA8888 scanlines match libpng's 8-bit RGB and RGBA row layout, so rows go to
    // png_write_row unchanged.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Latin-1 suits the escaped ASCII URIs that fileUri produces.
    const QByteArray uri = source.uri.toLatin1();
    const QByteArray mtime = QByteArray::number(qlonglong(source.mtime));
    const QByteArray size = QByteArray::number(qlonglong(source.size));
    const QByteArray software = QByteArray(softwareName) + ' ' + QByteArray::number(thumbnailVersion);
    std::vector<png_text> texts;
    appendText(texts, "Thumb::URI", uri);
    appendText(texts, "Thumb::MTime", mtime);
    appendText(texts, "Thumb::Size", size);
    appendText(texts, "Software", software);
    QByteArray out;
    // Reserves half the raw pixel bytes plus 1 KiB: 256×256 RGBA (262144 bytes) reserves 132096.
    out.reserve(qsizetype(rows.sizeInBytes() / 2 + 1024));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, where both structs are freed and an
    // empty result is returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            // Each encoded piece is appended to `out` through the io pointer; no flush callback is
            // given.
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(length));
        },
        nullptr);
    png_set_compression_level(png, how.level);
    png_set_filter(png, 0, how.filters);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The text chunks go out with the header, ahead of the image data.
    png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rows.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void writeCacheFilePrivately(const QString& folder, const QString& name, const QByteArray& bytes, const QString& root)
{
    // With an empty root the folder's own parent is the top. The default writer passes the cache
    // root, so its checks start at the root's parent.
    preparePrivateFolders(QFileInfo(root.isEmpty() ? folder : root).absolutePath(), folder);
    // A write killed between staging and renaming leaves its staging file behind.
    removeStaleFilesOnce(folder, isThumbnailStagingName);
    const QString path = folder + QLatin1Char('/') + name;
    // A unique name per writer (mkstemp creates it with mode 0600): two programs making the
    // same thumbnail at once each rename a whole file, and the last one stays.
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw FileWriteError(QStringLiteral("write file"), path, errnoText());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        // EINTR retries. Any other error or a zero-byte write stops the loop, and the short count
        // fails below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool closed = ::close(fd) == 0;
    // close is checked before renaming because a failing close can mean lost data. The mkstemp
    // file is unlinked on every failure path here.
    if (done != bytes.size() || !closed || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = errnoText();
        ::unlink(temporary.constData());
        throw FileWriteError(QStringLiteral("write file"), path, reason);
    }
}

} // namespace quilra
