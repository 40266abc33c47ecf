/*
 * Implements the clamped read that every byte source shares, and the copy that a view source
 * makes.
 */
#include "platform/bytes/byte_source.h"

#include <algorithm>
#include <cstring>

namespace quilra {

QByteArray ByteSource::readUpTo(std::int64_t offset, std::int64_t length)
{
    if (offset < 0 || length <= 0 || offset >= size())
        return {};
    // The length is clamped to the end of the source: size 10, offset 8 and length 5 give 2 bytes.
    length = std::min(length, size() - offset);
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!read(offset, length, out.data()))
        return {};
    return out;
}

bool ViewByteSource::read(std::int64_t offset, std::int64_t length, char* out)
{
    if (!contains(offset, length))
        return false;
    if (length > 0)
        std::memcpy(out, _bytes.data() + offset, static_cast<std::size_t>(length));
    return true;
}

} // namespace quilra
