/*
 * Serves ByteSource reads from a head buffer filled once at construction, and goes to the file
 * only for ranges that end beyond that buffer.
 */
#include "platform/fs/file_byte_source.h"

#include <cstring>

namespace quilra {

// _head can be filled from _file here because _file is declared first and so is constructed first.
FileByteSource::FileByteSource(const QString& path) : _file(path), _head(_file.read(0, headBytes)) {}

bool FileByteSource::read(std::int64_t offset, std::int64_t length, char* out)
{
    if (!contains(offset, length))
        return false;
    if (length == 0)
        return true;
    if (offset + length <= _head.size()) {
        std::memcpy(out, _head.constData() + offset, std::size_t(length));
        return true;
    }
    const QByteArray bytes = _file.read(offset, length);
    if (bytes.size() != length)
        return false;
    std::memcpy(out, bytes.constData(), std::size_t(length));
    return true;
}

} // namespace quilra
