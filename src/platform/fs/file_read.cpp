/*
 * Reads regular files with positioned reads on a descriptor that refuses FIFOs, devices and
 * folders, and answers stat-based questions about paths. RandomAccessFile opens through
 * openRegular and caps its apparent size at a limit. It serves clamped reads through readAt and
 * counts the bytes returned. readFilePrefix and readWholeFile are built on it; readWholeFile
 * refuses files over a cap with a message that gives both sizes.
 */
#include "platform/fs/file_read.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Opens without blocking on a FIFO, then insists on a regular file.
int openRegular(const QString& path, std::int64_t* size)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw FileError(path, errnoText(errno));
    struct stat st = {};
    // fstat on the open descriptor tests the file actually opened, not whatever the path names a
    // moment later.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError(path, errnoText(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(path, S_ISDIR(st.st_mode) ? QStringLiteral("Is a directory") : QStringLiteral("Not a regular file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK is best effort: if F_GETFL fails, the flags stay as they are.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = static_cast<std::int64_t>(st.st_size);
    return fd;
}

QByteArray readAt(int fd, const QString& path, std::int64_t offset, std::int64_t length)
{
    QByteArray out;
    if (length <= 0)
        return out;
    out.resize(static_cast<qsizetype>(length));
    std::int64_t done = 0;
    while (done < length) {
        // pread leaves the shared file offset alone. Short reads loop for the rest, and EINTR
        // retries.
        const ssize_t n = ::pread(fd, out.data() + done, static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path, errnoText(errno));
        }
        // End of file before `length` shortens the result instead of failing.
        if (n == 0)
            break;
        done += n;
    }
    out.resize(static_cast<qsizetype>(done));
    return out;
}

} // namespace

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot read file '%1': %2").arg(path, reason).toStdString()), _path(path)
{
}

bool isRegularFile(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::int64_t> regularFileSize(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> modifiedMs(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Combines seconds and nanoseconds: 12 s and 345678901 ns give 12345 ms.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QByteArray readFilePrefix(const QString& path, std::int64_t maxBytes)
{
    RandomAccessFile file(path);
    // min keeps the request inside the file; a zero or negative maxBytes yields an empty result
    // through read's length check.
    return file.read(0, std::min(maxBytes, file.size()));
}

namespace {

// "1 GiB", "1.5 GiB", "16 MiB", "900 bytes".
QString byteSizeText(std::int64_t bytes)
{
    const struct {
        std::int64_t unit;
        const char* name;
    } units[] = {{std::int64_t(1) << 30, "GiB"}, {std::int64_t(1) << 20, "MiB"}, {std::int64_t(1) << 10, "KiB"}};
    for (const auto& u : units) {
        if (bytes >= u.unit) {
            const double value = double(bytes) / double(u.unit);
            // Units are tried largest first. Whole multiples print without a decimal, others with
            // one: 1610612736 bytes give "1.5 GiB" and 16777216 give "16 MiB".
            const QString number = bytes % u.unit == 0 ? QString::number(bytes / u.unit) : QString::number(value, 'f', 1);
            return number + QLatin1Char(' ') + QLatin1String(u.name);
        }
    }
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace

QByteArray readWholeFile(const QString& path, std::int64_t cap)
{
    RandomAccessFile file(path);
    if (file.size() > cap)
        throw FileError(path, QStringLiteral("the file is %1 (%2 bytes); files over %3 are not opened")
                                  .arg(byteSizeText(file.size()), QLocale(QLocale::English).toString(qint64(file.size())),
                                       byteSizeText(cap)));
    return file.read(0, file.size());
}

RandomAccessFile::RandomAccessFile(const QString& path, std::int64_t limit) : _path(path)
{
    std::int64_t size = 0;
    _fd = openRegular(path, &size);
    // A negative limit makes the file look empty; a limit above the real size changes nothing.
    _size = std::min(size, std::max<std::int64_t>(0, limit));
}

RandomAccessFile::~RandomAccessFile()
{
    if (_fd >= 0)
        ::close(_fd);
}

QByteArray RandomAccessFile::read(std::int64_t offset, std::int64_t length)
{
    // Out-of-range or non-positive requests return empty without any system call.
    if (offset < 0 || length <= 0 || offset >= _size)
        return {};
    length = std::min(length, _size - offset);
    QByteArray out = readAt(_fd, _path, offset, length);
    // Counts the bytes actually returned, which can be fewer than asked if the file shrank after
    // opening.
    _bytesRead += out.size();
    return out;
}

} // namespace quilra
