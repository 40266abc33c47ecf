/*
 * Finds where the TIFF-structured EXIF block lies in several image containers by sniffing the
 * first 12 bytes and dispatching to a walker for that format. JPEG is handed to
 * findJpegExifSegment. PNG and WebP share one chunk scanner set up by a ChunkFormat. HEIF/AVIF is
 * followed from the ftyp brand check through meta's iinf and iloc boxes to the Exif item's
 * extents. Reads go through readUpTo, which may return fewer bytes than asked, and every walk is
 * capped by maxSegments or maxItems. The result is either a range of the source or, for an item
 * split into several extents, bytes gathered into memory.
 */
#include "platform/exif/exif_containers.h"

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"

#include <array>
#include <vector>

namespace quilra::exif {

namespace {

// A short read yields 0 here rather than a failure; callers check sizes first where that matters.
std::uint32_t be32(const QByteArray& b, int at)
{
    return ByteReader(b, false).u32(at).value_or(0);
}

std::uint32_t le32(const QByteArray& b, int at)
{
    return ByteReader(b, true).u32(at).value_or(0);
}

const QByteArray exifPrefix("Exif\0\0", 6);

// Skips a leading "Exif\0\0" some writers put before the TIFF header.
TiffLocation afterExifPrefix(ExifSource& source, std::int64_t offset, std::int64_t length)
{
    // The length check keeps a chunk shorter than six bytes from matching bytes that lie beyond
    // it.
    if (length >= 6 && source.readUpTo(offset, 6) == exifPrefix)
        return {offset + 6, length - 6, std::nullopt};
    return {offset, length, std::nullopt};
}

// Caps each chunk and box walk, so a file made of many tiny or zero-length entries still ends.
constexpr int maxSegments = 100000;

std::optional<TiffLocation> jpegExif(ExifSource& source)
{
    const auto segment = findJpegExifSegment(source);
    if (!segment)
        return std::nullopt;
    return TiffLocation{segment->tiffOffset, segment->tiffLength, std::nullopt};
}

// The chunks of a PNG (big-endian length, type, data, CRC) or of a RIFF file (type,
// little-endian length, data padded to an even length), up to `endType`.
struct ChunkFormat {
    // Offset of the first chunk header: 8 for PNG, past its signature, and 12 for WebP, past the
    // RIFF header.
    std::int64_t first;
    bool pngLayout;
    // These are four-character types compared against each chunk's type; endType may be null, and
    // then the scan runs until the data runs out.
    const char* exifType;
    const char* endType;
};

std::optional<TiffLocation> chunkedExif(ExifSource& source, const ChunkFormat& format)
{
    std::int64_t p = format.first;
    for (int n = 0; n < maxSegments; ++n) {
        const QByteArray h = source.readUpTo(p, 8);
        if (h.size() < 8)
            return std::nullopt;
        const std::int64_t length = format.pngLayout ? be32(h, 0) : le32(h, 4);
        const QByteArray type = format.pngLayout ? h.mid(4, 4) : h.left(4);
        if (type == format.exifType)
            return afterExifPrefix(source, p + 8, length);
        if (format.endType && type == format.endType)
            return std::nullopt;
        // Example: a PNG chunk of length 13 moves p ahead by 25 (8 header, 13 data, 4 CRC); a RIFF
        // chunk of length 13 moves it ahead by 22 (8 header, 13 data, 1 pad byte).
        p += format.pngLayout ? 12 + length : 8 + length + (length & 1);
    }
    return std::nullopt;
}

// ISO base media boxes (HEIF, AVIF).
struct Box {
    QByteArray type;
    std::int64_t start = 0; // of the header
    std::int64_t body = 0;  // of the content
    std::int64_t end = 0;
};

// Reads one box header at `at` and checks that it fits inside `limit`. Size 1 means a 64-bit size
// follows the type, and size 0 means the box runs to `limit`. Example: size 1 followed by a 64-bit
// size of 40 gives body at+16 and end at+40.
std::optional<Box> readBox(ExifSource& source, std::int64_t at, std::int64_t limit)
{
    const QByteArray h = source.readUpTo(at, 16);
    if (h.size() < 8 || at + 8 > limit)
        return std::nullopt;
    Box box;
    box.type = h.mid(4, 4);
    box.start = at;
    std::int64_t size = be32(h, 0);
    box.body = at + 8;
    if (size == 1) {
        if (h.size() < 16)
            return std::nullopt;
        const std::uint64_t big = std::uint64_t(be32(h, 8)) << 32 | be32(h, 12);
        // Sizes that would turn negative as int64 are refused.
        if (big > std::uint64_t(INT64_MAX))
            return std::nullopt;
        size = std::int64_t(big);
        box.body = at + 16;
    } else if (size == 0) {
        size = limit - at;
    }
    // The size must cover the box's own header and stay inside its parent, so sizes 2 to 7, or
    // under 16 for a 64-bit size, are rejected.
    if (size < box.body - at || size > limit - at)
        return std::nullopt;
    box.end = at + size;
    return box;
}

// Reads big-endian fields of a box body one after the other.
class BoxReader {
public:
    BoxReader(ExifSource& source, std::int64_t at, std::int64_t end) : _source(source), _at(at), _end(end) {}

    // Reads 0 to 8 bytes as one big-endian number and advances only on success. A width of 0
    // returns 0 without reading, which lets iloc fields declared absent pass through. Example:
    // bytes 01 02 give 0x0102.
    std::optional<std::uint64_t> take(int bytes)
    {
        if (bytes == 0)
            return 0;
        if (bytes < 0 || bytes > 8 || _at + bytes > _end)
            return std::nullopt;
        const QByteArray b = _source.readUpTo(_at, bytes);
        if (b.size() != bytes)
            return std::nullopt;
        _at += bytes;
        std::uint64_t v = 0;
        for (char c : b)
            v = v << 8 | uchar(c);
        return v;
    }
    std::int64_t position() const { return _at; }

private:
    ExifSource& _source;
    std::int64_t _at;
    std::int64_t _end;
};

struct Extent {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// Bounds on the entries read from iinf and iloc, and on the bytes gathered from several extents (8
// << 20, that is 8 MiB).
constexpr std::uint32_t maxItems = 4096;
constexpr std::int64_t maxGathered = 8 << 20;

std::optional<std::uint32_t> exifItemId(ExifSource& source, const Box& iinf)
{
    BoxReader r(source, iinf.body, iinf.end);
    const auto vflags = r.take(4);
    if (!vflags)
        return std::nullopt;
    // A version 0 iinf has a 16-bit entry count; later versions have a 32-bit one.
    const auto count = r.take((*vflags >> 24) == 0 ? 2 : 4);
    if (!count)
        return std::nullopt;
    std::int64_t at = r.position();
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*count, maxItems); ++i) {
        const auto infe = readBox(source, at, iinf.end);
        if (!infe)
            return std::nullopt;
        at = infe->end;
        if (infe->type != "infe")
            continue;
        BoxReader e(source, infe->body, infe->end);
        const auto v = e.take(4);
        // Only infe version 2 and above carry an item type, so older entries are skipped. Version
        // 2 uses a 16-bit item id and later versions a 32-bit one.
        if (!v || (*v >> 24) < 2)
            continue;
        const auto id = e.take((*v >> 24) == 2 ? 2 : 4);
        const auto protection = e.take(2);
        const auto type = e.take(4);
        if (id && protection && type && *type == 0x45786966) // "Exif"
            return std::uint32_t(*id);
    }
    return std::nullopt;
}

struct ItemLocation {
    int construction = 0;
    std::vector<Extent> extents;
};

// Parses iloc until it reaches the wanted item. The 16-bit sizes field packs four 4-bit byte
// widths: offset, length, base offset and, from version 1, extent index. Example: 0x4400 gives
// 4-byte offsets and lengths and no base or index field.
std::optional<ItemLocation> itemLocation(ExifSource& source, const Box& iloc, std::uint32_t wanted)
{
    BoxReader r(source, iloc.body, iloc.end);
    const auto vflags = r.take(4);
    const auto sizes = r.take(2);
    if (!vflags || !sizes)
        return std::nullopt;
    const int version = int(*vflags >> 24);
    if (version > 2)
        return std::nullopt;
    const int offsetSize = int(*sizes >> 12 & 0xF);
    const int lengthSize = int(*sizes >> 8 & 0xF);
    const int baseSize = int(*sizes >> 4 & 0xF);
    const int indexSize = version >= 1 ? int(*sizes & 0xF) : 0;
    const auto count = r.take(version < 2 ? 2 : 4);
    if (!count)
        return std::nullopt;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*count, maxItems); ++i) {
        const auto id = r.take(version < 2 ? 2 : 4);
        int construction = 0;
        if (version >= 1) {
            const auto method = r.take(2);
            if (!method)
                return std::nullopt;
            // Construction method 0 counts from the start of the file and 1 from the idat body;
            // heifExif rejects any other method.
            construction = int(*method & 0xF);
        }
        const auto dataRef = r.take(2);
        const auto base = r.take(baseSize);
        const auto extents = r.take(2);
        if (!id || !dataRef || !base || !extents)
            return std::nullopt;
        ItemLocation loc;
        loc.construction = construction;
        // Every item's extents are parsed even when its id is not the wanted one, so the reader
        // stays aligned with the next entry.
        for (std::uint64_t k = 0; k < *extents; ++k) {
            if (indexSize > 0 && !r.take(indexSize))
                return std::nullopt;
            const auto off = r.take(offsetSize);
            const auto len = r.take(lengthSize);
            if (!off || !len)
                return std::nullopt;
            // Base plus offset is checked both for unsigned wraparound and for fitting in int64.
            const std::uint64_t start = *base + *off;
            if (start < *base || start > std::uint64_t(INT64_MAX) || *len > std::uint64_t(INT64_MAX))
                return std::nullopt;
            loc.extents.push_back({std::int64_t(start), std::int64_t(*len)});
        }
        if (*id == wanted)
            return loc;
    }
    return std::nullopt;
}

// Scans the ftyp body in 4-byte steps: the major brand is at 0, the minor version at 4 is skipped,
// and the compatible brands follow.
bool hasHeifBrand(const QByteArray& ftypBody)
{
    static const std::array<const char*, 12> brands = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                        "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    for (int at = 0; at + 4 <= ftypBody.size(); at += 4) {
        if (at == 4)
            continue; // minor version
        const QByteArray brand = ftypBody.mid(at, 4);
        for (const char* b : brands) {
            if (brand == b)
                return true;
        }
    }
    return false;
}

std::optional<TiffLocation> heifExif(ExifSource& source)
{
    const auto ftyp = readBox(source, 0, source.size());
    // Only the first 256 bytes of the ftyp body are checked for a brand.
    if (!ftyp || ftyp->type != "ftyp" || !hasHeifBrand(source.readUpTo(ftyp->body, std::min<std::int64_t>(ftyp->end - ftyp->body, 256))))
        return std::nullopt;
    std::optional<Box> meta;
    std::int64_t at = ftyp->end;
    // Top-level boxes after ftyp are walked until meta turns up; a malformed box ends the search.
    for (int n = 0; n < maxSegments && !meta; ++n) {
        const auto box = readBox(source, at, source.size());
        if (!box)
            return std::nullopt;
        if (box->type == "meta")
            meta = box;
        at = box->end;
    }
    if (!meta)
        return std::nullopt;
    // meta is a full box; a few writers leave out its version and flags.
    std::int64_t child = meta->body + 4;
    // When hdlr sits at body+4, that is the first child's type field, so the version and flags are
    // absent and the children start at the body itself.
    if (source.readUpTo(meta->body + 4, 4) == "hdlr")
        child = meta->body;
    std::optional<Box> iinf, iloc, idat;
    for (int n = 0; n < maxSegments && child < meta->end; ++n) {
        const auto box = readBox(source, child, meta->end);
        // A malformed child ends the scan but keeps the boxes already found.
        if (!box)
            break;
        if (box->type == "iinf")
            iinf = box;
        else if (box->type == "iloc")
            iloc = box;
        else if (box->type == "idat")
            idat = box;
        child = box->end;
    }
    if (!iinf || !iloc)
        return std::nullopt;
    const auto id = exifItemId(source, *iinf);
    if (!id)
        return std::nullopt;
    const auto loc = itemLocation(source, *iloc, *id);
    if (!loc || loc->extents.empty() || loc->construction > 1 || (loc->construction == 1 && !idat))
        return std::nullopt;
    // Offsets count from the idat body for construction method 1, and from the start of the file
    // otherwise.
    const std::int64_t origin = loc->construction == 1 ? idat->body : 0;
    const std::int64_t limit = loc->construction == 1 ? idat->end : source.size();

    std::int64_t itemStart = 0;
    std::int64_t itemLength = 0;
    std::optional<QByteArray> gathered;
    // A single extent stays a range of the source. Length 0 means it runs to the limit, and a
    // longer length is clipped to the limit.
    if (loc->extents.size() == 1) {
        const Extent& e = loc->extents.front();
        if (e.offset > limit - origin)
            return std::nullopt;
        itemStart = origin + e.offset;
        itemLength = e.length == 0 ? limit - itemStart : std::min(e.length, limit - itemStart);
    } else {
        QByteArray bytes;
        for (const Extent& e : loc->extents) {
            // Several extents are joined in memory, up to maxGathered in total. Each piece is
            // clipped to the limit, and a short read simply adds fewer bytes.
            if (e.offset > limit - origin || e.length > maxGathered - bytes.size())
                return std::nullopt;
            const QByteArray piece = source.readUpTo(origin + e.offset, std::min(e.length, limit - origin - e.offset));
            bytes += piece;
        }
        gathered = bytes;
        itemLength = bytes.size();
    }
    // The item begins with the offset of the TIFF header from the end of that field.
    const QByteArray lead = gathered ? gathered->left(4) : source.readUpTo(itemStart, 4);
    if (lead.size() < 4)
        return std::nullopt;
    // Example: a lead of 00 00 00 06 gives a skip of 10, so the TIFF header starts 10 bytes into
    // the item.
    const std::int64_t skip = 4 + std::int64_t(be32(lead, 0));
    if (skip > itemLength)
        return std::nullopt;
    // Gathered items come back with offset 0 and the TIFF part copied out of the joined bytes.
    if (gathered)
        return TiffLocation{0, itemLength - skip, gathered->mid(qsizetype(skip))};
    return TiffLocation{itemStart + skip, itemLength - skip, std::nullopt};
}

} // namespace

bool isTiffHeader(const QByteArray& head)
{
    return sniff::isTiffVariant(head);
}

std::optional<TiffLocation> locateTiff(ExifSource& source)
{
    // Only the first 12 bytes are sniffed. A TIFF header there means the whole source is the
    // block, and it is tested before the other formats.
    const QByteArray head = source.readUpTo(0, 12);
    if (isTiffHeader(head))
        return TiffLocation{0, source.size(), std::nullopt};
    if (sniff::isJpeg(head))
        return jpegExif(source);
    if (sniff::isPng(head))
        return chunkedExif(source, {8, true, "eXIf", "IEND"});
    if (sniff::isWebp(head))
        return chunkedExif(source, {12, false, "EXIF", nullptr});
    if (sniff::isIsoMedia(head))
        return heifExif(source);
    return std::nullopt;
}

} // namespace quilra::exif
