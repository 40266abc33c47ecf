#pragma once

#include "platform/bytes/byte_source.h"

#include <QByteArray>

#include <cstdint>
#include <map>

namespace quilra {

class RandomAccessFile;

// The bytes the tag parser reads from, by offset. Reads outside [0, size) fail; a
// source backed by a file passes its read errors (FileError) on.
class ExifSource : public ByteSource {};

class BufferExifSource final : public ExifSource {
public:
    explicit BufferExifSource(QByteArray bytes) : _bytes(std::move(bytes)) {}
    std::int64_t size() const override { return _bytes.size(); }
    bool read(std::int64_t offset, std::int64_t length, char* out) override;

private:
    QByteArray _bytes;
};

// A file read in pages of 16 KiB on demand, each page fetched once. `limit` makes the
// file look at most that long; it can be raised later (the pages already read stay).
class FileExifSource final : public ExifSource {
public:
    FileExifSource(RandomAccessFile& file, std::int64_t limit);
    std::int64_t size() const override { return _size; }
    bool read(std::int64_t offset, std::int64_t length, char* out) override;

    void setLimit(std::int64_t limit);
    static constexpr std::int64_t pageSize = 16 * 1024;

private:
    const QByteArray& page(std::int64_t index);

    RandomAccessFile& _file;
    std::int64_t _size = 0;
    std::map<std::int64_t, QByteArray> _pages;
};

// The range [offset, offset + length) of another source, as a source of its own.
class WindowExifSource final : public ExifSource {
public:
    WindowExifSource(ExifSource& inner, std::int64_t offset, std::int64_t length);
    std::int64_t size() const override { return _length; }
    bool read(std::int64_t offset, std::int64_t length, char* out) override;

private:
    ExifSource& _inner;
    std::int64_t _offset;
    std::int64_t _length;
};

} // namespace quilra
