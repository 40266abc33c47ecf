#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quilra {

// A file that could not be opened or read; the description names the path and the reason.
class FileError : public std::runtime_error {
public:
    FileError(const QString& path, const QString& reason);
    const QString& path() const { return _path; }

private:
    QString _path;
};

// Photo files are read only when they are regular files (a FIFO or device named like a
// photo must never block a thread); symbolic links are followed.
bool isRegularFile(const QString& path);

// Size in bytes of a regular file, or none.
std::optional<std::int64_t> regularFileSize(const QString& path);

// Modification time in milliseconds since the epoch, or none when the status cannot be read.
std::optional<std::int64_t> modifiedMs(const QString& path);

// The first min(maxBytes, size) bytes of a regular file. Throws FileError.
QByteArray readFilePrefix(const QString& path, std::int64_t maxBytes);

// The whole file, refusing (FileError) a file larger than `cap` bytes.
constexpr std::int64_t defaultWholeFileCap = std::int64_t(1) << 30; // 1 GiB
QByteArray readWholeFile(const QString& path, std::int64_t cap = defaultWholeFileCap);

// Bounded random access to a regular file: reads only what is asked, never past `limit`
// bytes from the start (the file looks `min(size, limit)` long), and counts what it read.
class RandomAccessFile {
public:
    // Throws FileError when the path is not a readable regular file.
    explicit RandomAccessFile(const QString& path, std::int64_t limit = INT64_MAX);
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    std::int64_t size() const { return _size; }
    std::int64_t bytesRead() const { return _bytesRead; }

    // Up to `length` bytes from `offset`, fewer at the end; empty past the end. Throws FileError.
    QByteArray read(std::int64_t offset, std::int64_t length);

private:
    QString _path;
    int _fd = -1;
    std::int64_t _size = 0;
    std::int64_t _bytesRead = 0;
};

} // namespace quilra
