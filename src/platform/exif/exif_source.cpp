/*
 * Three byte sources check each read against their size with contains() before copying: a buffer
 * copies from memory, a file source fetches 16 KiB pages on demand and caches them, and a window
 * shifts offsets into another source and narrows its size.
 */
#include "platform/exif/exif_source.h"

#include "platform/fs/file_read.h"

#include <algorithm>
#include <cstring>

namespace quilra {

bool BufferExifSource::read(std::int64_t offset, std::int64_t length, char* out)
{
    if (!contains(offset, length))
        return false;
    if (length > 0)
        std::memcpy(out, _bytes.constData() + offset, static_cast<std::size_t>(length));
    return true;
}

FileExifSource::FileExifSource(RandomAccessFile& file, std::int64_t limit) : _file(file)
{
    setLimit(limit);
}

void FileExifSource::setLimit(std::int64_t limit)
{
    // The limit is clamped to [0, file size]; raising it later keeps cached pages valid because
    // pages are keyed by index.
    _size = std::clamp<std::int64_t>(limit, 0, _file.size());
}

const QByteArray& FileExifSource::page(std::int64_t index)
{
    auto it = _pages.find(index);
    // A page is read once and kept for the life of the source; a page at the end of the file can
    // be shorter than pageSize.
    if (it == _pages.end())
        it = _pages.emplace(index, _file.read(index * pageSize, pageSize)).first;
    return it->second;
}

bool FileExifSource::read(std::int64_t offset, std::int64_t length, char* out)
{
    if (!contains(offset, length))
        return false;
    while (length > 0) {
        // A read that crosses pages is split: offset 16380 and length 10 copy 4 bytes from page 0,
        // then 6 from page 1.
        const std::int64_t index = offset / pageSize;
        const std::int64_t within = offset - index * pageSize;
        const QByteArray& bytes = page(index);
        const std::int64_t take = std::min(length, pageSize - within);
        if (within + take > bytes.size())
            return false; // the file shrank under us
        std::memcpy(out, bytes.constData() + within, static_cast<std::size_t>(take));
        out += take;
        offset += take;
        length -= take;
    }
    return true;
}

WindowExifSource::WindowExifSource(ExifSource& inner, std::int64_t offset, std::int64_t length)
    : _inner(inner), _offset(std::clamp<std::int64_t>(offset, 0, inner.size()))
{
    // The offset is clamped first and the length then limited to what remains, so the window never
    // reaches past the inner end.
    _length = std::clamp<std::int64_t>(length, 0, inner.size() - _offset);
}

bool WindowExifSource::read(std::int64_t offset, std::int64_t length, char* out)
{
    return contains(offset, length) && _inner.read(_offset + offset, length, out);
}

} // namespace quilra
