/*
 * Finds the canvas size that a grid or overlay item declares by walking the HEIF box structure
 * directly, without libheif. It locates the top-level meta box, takes the primary item from pitm
 * (or uses an item id given by the caller), reads the item's type from iinf/infe and its data
 * location from iloc, then reads width and height from the start of that data. Every read is
 * guarded by Span::has, so truncated or inconsistent boxes give none instead of reading past the
 * buffer. Items of any type other than grid or iovl give none.
 */
#include "platform/codec/heif_decode_size.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace quilra {

namespace {

// A bounds-checked big-endian reader over [begin, end) of the file.
struct Span {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    // Written as n ≤ size − at so that at + n cannot overflow. At at == size only n == 0 passes.
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    // Unchecked: callers must call has() first. Bytes 00 00 01 00 read as 256, and a count of 0
    // reads as 0.
    std::uint64_t be(std::uint64_t at, int bytes) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data[at + std::uint64_t(i)];
        return v;
    }
    // Also unchecked. Callers have already verified the range with has().
    Span sub(std::uint64_t at, std::uint64_t n) const { return {data + at, n}; }
};

struct Box {
    char type[4];
    Span body;
};

// Iterates the boxes of `span`; false at the end or at a malformed box.
bool nextBox(const Span& span, std::uint64_t& at, Box& box)
{
    // Needs the 8-byte size and type header. A size of 1 means a 64-bit size follows the type,
    // making the header 16 bytes. A size of 0 means the box runs to the end of the span. A box
    // declaring size 24 gives a 16-byte body and moves `at` on by 24.
    if (!span.has(at, 8))
        return false;
    std::uint64_t size = span.be(at, 4);
    std::memcpy(box.type, span.data + at + 4, 4);
    std::uint64_t header = 8;
    if (size == 1) {
        if (!span.has(at, 16))
            return false;
        size = span.be(at + 8, 8);
        header = 16;
    } else if (size == 0) {
        size = span.size - at;
    }
    // Rejects a size smaller than its own header, which would otherwise loop or underflow, and any
    // box that overruns the span.
    if (size < header || !span.has(at, size))
        return false;
    box.body = span.sub(at + header, size - header);
    at += size;
    return true;
}

// Returns the first box of that type at this level only. `skip` lets callers step over a full
// box's 4-byte version and flags before its children.
bool findBox(const Span& span, const char* type, Span& body, std::uint64_t skip = 0)
{
    std::uint64_t at = skip;
    Box box;
    while (nextBox(span, at, box)) {
        if (std::memcmp(box.type, type, 4) == 0) {
            body = box.body;
            return true;
        }
    }
    return false;
}

std::optional<std::uint32_t> primaryItem(const Span& meta)
{
    Span pitm;
    if (!findBox(meta, "pitm", pitm, 4) || !pitm.has(0, 4))
        return std::nullopt;
    const int version = pitm.data[0];
    // The item ID follows version and flags: 16 bits in version 0, 32 bits otherwise.
    if (version == 0)
        return pitm.has(4, 2) ? std::optional<std::uint32_t>(std::uint32_t(pitm.be(4, 2))) : std::nullopt;
    return pitm.has(4, 4) ? std::optional<std::uint32_t>(std::uint32_t(pitm.be(4, 4))) : std::nullopt;
}

std::optional<std::string> itemType(const Span& meta, std::uint32_t item)
{
    Span iinf;
    if (!findBox(meta, "iinf", iinf, 4) || !iinf.has(0, 4))
        return std::nullopt;
    // Child boxes start after the entry count, which is 16 bits in version 0 (4 + 2 bytes) and 32
    // bits otherwise (4 + 4). The count itself is not used; iteration runs until the boxes end.
    const std::uint64_t entries = iinf.data[0] == 0 ? 6 : 8;
    std::uint64_t at = entries;
    Box box;
    while (nextBox(iinf, at, box)) {
        if (std::memcmp(box.type, "infe", 4) != 0 || !box.body.has(0, 4))
            continue;
        const int version = box.body.data[0];
        // infe versions below 2 carry no item type, so they cannot identify a grid or overlay.
        if (version < 2)
            continue;
        const int idBytes = version == 2 ? 2 : 4;
        // Needs the item ID, a 2-byte protection index and the 4-byte type. The type starts at 4 +
        // idBytes + 2.
        if (!box.body.has(4, std::uint64_t(idBytes) + 6))
            continue;
        if (box.body.be(4, idBytes) != item)
            continue;
        return std::string(reinterpret_cast<const char*>(box.body.data) + 4 + idBytes + 2, 4);
    }
    return std::nullopt;
}

// The first bytes of the item's data (only its first extent: the grid and overlay headers
// are a few bytes long).
std::optional<Span> itemData(const Span& file, const Span& meta, std::uint32_t item)
{
    Span iloc;
    if (!findBox(meta, "iloc", iloc, 4) || !iloc.has(0, 6))
        return std::nullopt;
    const int version = iloc.data[0];
    // Field widths are packed as nibbles: offset and length sizes in byte 4, base-offset size in
    // the high nibble of byte 5. The index size exists only in versions 1 and 2.
    const int offsetSize = iloc.data[4] >> 4, lengthSize = iloc.data[4] & 15;
    const int baseSize = iloc.data[5] >> 4, indexSize = (version == 1 || version == 2) ? (iloc.data[5] & 15) : 0;
    std::uint64_t at = 6;
    const int countBytes = version < 2 ? 2 : 4;
    if (!iloc.has(at, std::uint64_t(countBytes)))
        return std::nullopt;
    const std::uint64_t count = iloc.be(at, countBytes);
    at += std::uint64_t(countBytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        const int idBytes = version < 2 ? 2 : 4;
        if (!iloc.has(at, std::uint64_t(idBytes)))
            return std::nullopt;
        const std::uint64_t id = iloc.be(at, idBytes);
        at += std::uint64_t(idBytes);
        int method = 0;
        if (version == 1 || version == 2) {
            if (!iloc.has(at, 2))
                return std::nullopt;
            // The construction method is the low 4 bits of this 16-bit field. 0 reads from the
            // file and 1 from the idat box; any other value gives none.
            method = int(iloc.be(at, 2) & 15);
            at += 2;
        }
        // Checks the data reference index, the base offset and the extent count together. A base
        // size of 0 reads as a base of 0.
        if (!iloc.has(at, std::uint64_t(2 + baseSize + 2)))
            return std::nullopt;
        at += 2; // data reference index
        const std::uint64_t base = iloc.be(at, baseSize);
        at += std::uint64_t(baseSize);
        const std::uint64_t extents = iloc.be(at, 2);
        at += 2;
        const std::uint64_t extentBytes = std::uint64_t(indexSize + offsetSize + lengthSize);
        // Every extent is bounds-checked before it is read or skipped, so a large extent count
        // cannot walk past the box.
        if (!iloc.has(at, extents * extentBytes))
            return std::nullopt;
        if (id == item && extents >= 1) {
            const std::uint64_t offset = base + iloc.be(at + std::uint64_t(indexSize), offsetSize);
            std::uint64_t length = iloc.be(at + std::uint64_t(indexSize + offsetSize), lengthSize);
            Span source = file;
            if (method == 1) {
                Span idat;
                if (!findBox(meta, "idat", idat, 4))
                    return std::nullopt;
                source = idat;
            } else if (method != 0) {
                return std::nullopt;
            }
            // A length of 0 means the data runs to the end of its source.
            if (length == 0)
                length = source.size > offset ? source.size - offset : 0;
            if (!source.has(offset, length))
                return std::nullopt;
            return source.sub(offset, length);
        }
        at += extents * extentBytes;
    }
    return std::nullopt;
}

// Width and height are both 16 or 32 bits wide. Values are clamped to INT_MAX to fit QSize, so a
// 32-bit 4294967295 becomes 2147483647.
std::optional<QSize> declaredSize(const Span& data, std::uint64_t at, bool wide)
{
    const int bytes = wide ? 4 : 2;
    if (!data.has(at, std::uint64_t(2 * bytes)))
        return std::nullopt;
    const std::uint64_t w = data.be(at, bytes), h = data.be(at + std::uint64_t(bytes), bytes);
    constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<int>::max());
    return QSize(int(std::min(w, most)), int(std::min(h, most)));
}

std::optional<QSize> canvasOf(const Span& file, const Span& meta, std::uint32_t item)
{
    const std::optional<std::string> type = itemType(meta, item);
    if (!type || (*type != "grid" && *type != "iovl"))
        return std::nullopt;
    const std::optional<Span> data = itemData(file, meta, item);
    if (!data || !data->has(0, 2))
        return std::nullopt;
    // The low bit of the flags byte chooses 32-bit rather than 16-bit size fields.
    const bool wide = (data->data[1] & 1) != 0;
    // grid: version, flags, rows - 1, columns - 1, size; iovl: version, flags, four 16-bit
    // fill values, size.
    return declaredSize(*data, *type == "grid" ? 4 : 10, wide);
}

Span fileOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::uint64_t(bytes.size())};
}

} // namespace

// The primary item's canvas. It is none when the file has no meta box or no pitm, or when the
// primary is neither a grid nor an overlay.
std::optional<QSize> heifDerivedCanvasSize(const QByteArray& bytes)
{
    const Span file = fileOf(bytes);
    Span meta;
    if (!findBox(file, "meta", meta))
        return std::nullopt;
    const std::optional<std::uint32_t> primary = primaryItem(meta);
    return primary ? canvasOf(file, meta, *primary) : std::nullopt;
}

// Same as above, but for an item the caller names, such as a thumbnail ID from libheif.
std::optional<QSize> heifDerivedCanvasSize(const QByteArray& bytes, std::uint32_t item)
{
    const Span file = fileOf(bytes);
    Span meta;
    return findBox(file, "meta", meta) ? canvasOf(file, meta, item) : std::nullopt;
}

} // namespace quilra
