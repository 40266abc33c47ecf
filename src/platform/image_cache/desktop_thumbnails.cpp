#include "platform/image_cache/desktop_thumbnails.h"

#include "platform/bytes/byte_reader.h"
#include "platform/codec/png_decode.h"
#include "platform/fs/file_read.h"
#include "platform/fs/file_write.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

constexpr std::int64_t maxThumbnailBytes = 16 << 20;
// A compressed text chunk of a thumbnail holds a URI or a number; anything larger is not read.
constexpr std::uint32_t maxCompressedText = 4096;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder)
        makePrivateFolder(parent);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw FileWriteError(QStringLiteral("create folder"), folder, errnoText());
}

void appendText(std::vector<png_text>& texts, const char* key, const QByteArray& value)
{
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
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
    return ThumbnailSource{DesktopThumbnails::fileUri(path), std::int64_t(st.st_mtime), std::int64_t(st.st_size)};
}

QString DesktopThumbnails::desktopRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/thumbnails");
}

DesktopThumbnails::DesktopThumbnails(QString root) : _root(std::move(root)), _writer(writeCacheFilePrivately) {}

void DesktopThumbnails::setWriter(Writer writer)
{
    _writer = writer ? std::move(writer) : Writer(writeCacheFilePrivately);
}

QString DesktopThumbnails::fileUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString DesktopThumbnails::fileName(const QString& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

QString DesktopThumbnails::folder(ThumbnailSize size) const
{
    return _root + (size == ThumbnailSize::large ? QStringLiteral("/large") : QStringLiteral("/x-large"));
}

QString DesktopThumbnails::failFolder() const
{
    return _root + QStringLiteral("/fail/") + QLatin1String(failFolderName);
}

QHash<QString, QString> DesktopThumbnails::pngText(const QByteArray& png)
{
    QHash<QString, QString> out;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return out;
    const ByteReader r(png, false);
    qsizetype at = 8;
    while (r.has(at, 12)) {
        const std::uint32_t length = *r.u32(at);
        if (!r.has(at + 12, length))
            break;
        const QByteArrayView type(png.constData() + at + 4, 4);
        const QByteArrayView data(png.constData() + at + 8, length);
        if (type == "IEND")
            break;
        const qsizetype nul = data.indexOf('\0');
        if (nul > 0 && (type == "tEXt" || type == "zTXt" || type == "iTXt")) {
            const QString key = QString::fromLatin1(data.first(nul));
            const QByteArrayView rest = data.sliced(nul + 1);
            if (type == "tEXt") {
                out.insert(key, QString::fromLatin1(rest));
            } else if (type == "zTXt" && rest.size() >= 1 && rest[0] == 0 && rest.size() <= maxCompressedText) {
                // qUncompress wants the size first; it grows its buffer past a low guess.
                QByteArray framed("\0\0\x04\0", 4);
                framed.append(rest.sliced(1));
                const QByteArray text = qUncompress(framed);
                if (!text.isEmpty())
                    out.insert(key, QString::fromLatin1(text));
            } else if (type == "iTXt" && rest.size() >= 2 && rest[0] == 0) {
                // Uncompressed only: flag, method, language, translated keyword, text.
                QByteArrayView tail = rest.sliced(2);
                const qsizetype language = tail.indexOf('\0');
                if (language >= 0) {
                    tail = tail.sliced(language + 1);
                    const qsizetype translated = tail.indexOf('\0');
                    if (translated >= 0)
                        out.insert(key, QString::fromUtf8(tail.sliced(translated + 1)));
                }
            }
        }
        at += 12 + qsizetype(length);
    }
    return out;
}

std::optional<QByteArray> DesktopThumbnails::_matching(const QString& path, const ThumbnailSource& source) const
{
    QByteArray png;
    try {
        if (!isRegularFile(path))
            return std::nullopt;
        png = readWholeFile(path, maxThumbnailBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    const QHash<QString, QString> text = pngText(png);
    bool mtimeOk = false;
    const qlonglong mtime = text.value(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&mtimeOk);
    if (text.value(QStringLiteral("Thumb::URI")) != source.uri || !mtimeOk || mtime != source.mtime)
        return std::nullopt;
    // Optional in the standard; when given, a file rewritten within the same second with
    // another length is still told apart.
    bool sizeOk = false;
    const qlonglong size = text.value(QStringLiteral("Thumb::Size")).trimmed().toLongLong(&sizeOk);
    if (sizeOk && size != source.size)
        return std::nullopt;
    return png;
}

std::optional<PixelImage> DesktopThumbnails::read(ThumbnailSize size, const ThumbnailSource& source) const
{
    const std::optional<QByteArray> png = _matching(folder(size) + QLatin1Char('/') + fileName(source.uri), source);
    if (!png)
        return std::nullopt;
    try {
        PixelImage image = decodePng(*png, 1);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool DesktopThumbnails::hasFailure(const ThumbnailSource& source) const
{
    return _matching(failFolder() + QLatin1Char('/') + fileName(source.uri), source).has_value();
}

bool DesktopThumbnails::write(ThumbnailSize size, const ThumbnailSource& source, const QImage& image) const
{
    const QByteArray png = encode(image, source);
    return !png.isEmpty() && _put(folder(size), fileName(source.uri), png);
}

bool DesktopThumbnails::writeFailure(const ThumbnailSource& source) const
{
    // The standard asks for a PNG carrying the keys; its picture is of no use.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    const QByteArray png = encode(dot, source);
    return !png.isEmpty() && _put(failFolder(), fileName(source.uri), png);
}

bool DesktopThumbnails::_put(const QString& folder, const QString& name, const QByteArray& bytes) const
{
    try {
        _writer(folder, name, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray DesktopThumbnails::encode(const QImage& image, const ThumbnailSource& source)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(length));
        },
        nullptr);
    // Stored, not deflated: a photo's thumbnail shrinks only to about half, and inflating
    // that half costs three times the rest of showing the tile (decoding its Huffman codes).
    png_set_compression_level(png, Z_NO_COMPRESSION);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const QByteArray uri = source.uri.toLatin1();
    const QByteArray mtime = QByteArray::number(qlonglong(source.mtime));
    const QByteArray size = QByteArray::number(qlonglong(source.size));
    const QByteArray software = QByteArrayLiteral("Quilra ZQ Studio");
    std::vector<png_text> texts;
    appendText(texts, "Thumb::URI", uri);
    appendText(texts, "Thumb::MTime", mtime);
    appendText(texts, "Thumb::Size", size);
    appendText(texts, "Software", software);
    png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rows.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void writeCacheFilePrivately(const QString& folder, const QString& name, const QByteArray& bytes)
{
    makePrivateFolder(folder);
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = errnoText();
        ::unlink(temporary.constData());
        throw FileWriteError(QStringLiteral("write file"), path, reason);
    }
}

} // namespace quilra
