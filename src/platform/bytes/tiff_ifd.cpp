/*
 * Decodes TIFF headers, IFD entries and IFD positions, reading through ByteReader so that an
 * offset out of range gives nothing.
 */
#include "platform/bytes/tiff_ifd.h"

namespace quilra::tiff {

using namespace std::string_view_literals;

std::uint32_t fieldTypeSize(std::uint16_t type)
{
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

std::optional<Header> readHeader(const ByteReader& bytes)
{
    bool little;
    if (bytes.matches(0, "II*\0"sv))
        little = true;
    else if (bytes.matches(0, "MM\0*"sv))
        little = false;
    else
        return std::nullopt;
    const auto first = bytes.inOrder(little).u32(4);
    if (!first)
        return std::nullopt;
    return Header{little, *first};
}

Entry decodeEntry(const std::uint8_t* twelve, bool little, std::int64_t at)
{
    const ByteReader r(twelve, 12, little);
    // These dereferences hold because the reader covers exactly the twelve bytes the caller points
    // at.
    return Entry{*r.u16(0), *r.u16(2), *r.u32(4), *r.u32(8), at, little};
}

std::optional<Ifd> Ifd::at(const ByteReader& bytes, std::int64_t offset)
{
    const auto count = bytes.u16(offset);
    if (!count)
        return std::nullopt;
    return Ifd(bytes, offset, *count);
}

std::optional<Entry> Ifd::entry(std::uint32_t index) const
{
    // Entry index 3 of an IFD at 100 lies at 100 + 2 + 36 = 138, after the two-byte count.
    const std::int64_t e = _offset + 2 + 12 * std::int64_t(index);
    // The index is checked against the count as well as the bytes, so an entry past the count is
    // refused even when it is readable.
    if (index >= _count || !_bytes.has(e, 12))
        return std::nullopt;
    return decodeEntry(_bytes.data() + e, _bytes.little(), e);
}

} // namespace quilra::tiff
