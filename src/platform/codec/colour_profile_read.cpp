#include "platform/codec/colour_profile_read.h"

#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/bytes/tiff_ifd.h"

#include <zlib.h>

#include <string_view>

namespace quilra {

namespace {

using namespace std::string_view_literals;

// Segments are read one after another; a file of empty segments cannot keep a reader busy.
constexpr int maxSegments = 100000;
constexpr std::int64_t iccChunkHeader = 14; // "ICC_PROFILE\0", the chunk's number, the count

std::optional<QByteArray> copied(std::optional<QByteArrayView> bytes)
{
    if (!bytes || bytes->size() > maxColourProfileBytes)
        return std::nullopt;
    return bytes->toByteArray();
}

// Inflates a zlib stream into at most maxColourProfileBytes.
std::optional<QByteArray> inflated(QByteArrayView compressed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype have = out.size();
        const qsizetype grow = std::min<qsizetype>(std::max<qsizetype>(have, 4096), maxColourProfileBytes + 1 - have);
        if (grow <= 0)
            break;
        out.resize(have + grow);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        stream.avail_out = uInt(grow);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(have + grow - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || out.size() > maxColourProfileBytes)
        return std::nullopt;
    return out;
}

std::optional<tiff::Entry> findEntry(const tiff::Ifd& ifd, std::uint16_t tag)
{
    for (std::uint32_t i = 0; i < ifd.count() && i < tiff::maxEntriesPerIfd; ++i) {
        const std::optional<tiff::Entry> entry = ifd.entry(i);
        if (!entry)
            return std::nullopt;
        if (entry->tag == tag)
            return entry;
    }
    return std::nullopt;
}

// The IFD a pointer tag of `ifd` leads to.
std::optional<tiff::Ifd> subIfd(const ByteReader& bytes, const tiff::Ifd& ifd, std::uint16_t tag)
{
    const std::optional<tiff::Entry> pointer = findEntry(ifd, tag);
    if (!pointer || pointer->count != 1)
        return std::nullopt;
    const std::optional<std::uint32_t> offset = pointer->inlineUnsigned();
    if (!offset || std::int64_t(*offset) == ifd.offset())
        return std::nullopt;
    return tiff::Ifd::at(bytes, *offset);
}

std::optional<SrgbConversionPtr> stated(std::optional<QByteArray> icc)
{
    if (!icc)
        return std::nullopt;
    return srgbConversionForIcc(*icc);
}

} // namespace

std::optional<QByteArray> jpegIccProfile(ByteSource& source)
{
    QByteArray profile;
    int chunks = 0;
    int count = 0;
    std::int64_t p = 2;
    for (int n = 0; n < maxSegments; ++n) {
        const QByteArray h = source.readUpTo(p, 4);
        if (h.size() < 2 || uchar(h[0]) != 0xFF)
            break;
        const uchar marker = uchar(h[1]);
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            break;
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            p += 2;
            continue;
        }
        if (h.size() < 4)
            break;
        const std::int64_t length = std::int64_t(uchar(h[2])) << 8 | uchar(h[3]);
        if (length < 2)
            break;
        if (marker == 0xE2 && length >= 2 + iccChunkHeader) {
            const QByteArray head = source.readUpTo(p + 4, iccChunkHeader);
            if (head.size() == iccChunkHeader && head.startsWith(QByteArrayView("ICC_PROFILE\0", 12))) {
                const int number = uchar(head[12]);
                const int total = uchar(head[13]);
                if (total == 0 || number != chunks + 1 || (count && total != count))
                    return std::nullopt;
                count = total;
                const std::int64_t size = length - 2 - iccChunkHeader;
                if (profile.size() + size > maxColourProfileBytes)
                    return std::nullopt;
                const QByteArray data = source.readUpTo(p + 4 + iccChunkHeader, size);
                if (data.size() != size)
                    return std::nullopt;
                profile += data;
                ++chunks;
            }
        }
        p += 2 + length;
    }
    if (chunks == 0 || chunks != count)
        return std::nullopt;
    return profile;
}

std::optional<QByteArray> pngIccProfile(QByteArrayView png)
{
    const ByteReader r(png, false);
    std::optional<QByteArrayView> compressed;
    std::int64_t pos = 8;
    while (r.has(pos, 8)) {
        const std::uint32_t length = *r.u32(pos);
        if (!r.has(pos + 8, length))
            return std::nullopt;
        if (r.matches(pos + 4, "sRGB"sv))
            return std::nullopt;
        if (r.matches(pos + 4, "IDAT"sv) || r.matches(pos + 4, "IEND"sv))
            break;
        if (r.matches(pos + 4, "iCCP"sv) && !compressed) {
            const QByteArrayView body = *r.bytes(pos + 8, length);
            const qsizetype nul = body.indexOf('\0');
            // A name of 1 to 79 bytes, its end, the compression method (0: zlib).
            if (nul < 1 || nul > 79 || body.size() < nul + 2 || body[nul + 1] != 0)
                return std::nullopt;
            compressed = body.sliced(nul + 2);
        }
        pos += 12 + std::int64_t(length);
    }
    if (!compressed)
        return std::nullopt;
    return inflated(*compressed);
}

std::optional<QByteArray> webpIccProfile(QByteArrayView webp)
{
    const ByteReader r(webp, true);
    std::int64_t pos = 12;
    while (r.has(pos, 8)) {
        const std::uint32_t length = *r.u32(pos + 4);
        if (r.matches(pos, "ICCP"sv))
            return copied(r.bytes(pos + 8, length));
        if (!r.has(pos + 8, length))
            return std::nullopt;
        pos += 8 + std::int64_t(length) + (length & 1);
    }
    return std::nullopt;
}

std::optional<QByteArray> tiffIccProfile(QByteArrayView bytes)
{
    const ByteReader plain(bytes);
    const std::optional<tiff::Header> header = tiff::readHeader(plain);
    if (!header)
        return std::nullopt;
    const ByteReader r = plain.inOrder(header->little);
    const std::optional<tiff::Ifd> ifd = tiff::Ifd::at(r, header->firstIfd);
    if (!ifd)
        return std::nullopt;
    const std::optional<tiff::Entry> entry = findEntry(*ifd, 34675);
    if (!entry || (entry->type != 7 && entry->type != 1) || entry->byteLength() > std::uint64_t(maxColourProfileBytes))
        return std::nullopt;
    return copied(r.bytes(entry->valuesAt(), std::int64_t(entry->byteLength())));
}

bool exifStatesAdobeRgb(const ByteReader& bytes)
{
    const std::optional<tiff::Header> header = tiff::readHeader(bytes);
    if (!header)
        return false;
    const ByteReader r = bytes.inOrder(header->little);
    const std::optional<tiff::Ifd> ifd0 = tiff::Ifd::at(r, header->firstIfd);
    const std::optional<tiff::Ifd> exif = ifd0 ? subIfd(r, *ifd0, 0x8769) : std::nullopt;
    if (!exif)
        return false;
    const std::optional<tiff::Entry> space = findEntry(*exif, 0xA001);
    const std::optional<std::uint32_t> value = space ? space->inlineUnsigned() : std::nullopt;
    if (!value || (*value != 65535 && *value != 2))
        return false;
    const std::optional<tiff::Ifd> interop = subIfd(r, *exif, 0xA005);
    const std::optional<tiff::Entry> index = interop ? findEntry(*interop, 0x0001) : std::nullopt;
    return index && index->type == 2 && index->count >= 3 && r.matches(index->valuesAt(), "R03"sv);
}

std::optional<SrgbConversionPtr> jpegColour(ByteSource& source)
{
    if (std::optional<SrgbConversionPtr> conversion = stated(jpegIccProfile(source)))
        return conversion;
    const std::optional<JpegExifSegment> segment = findJpegExifSegment(source);
    if (!segment || segment->tiffLength <= 0 || !segment->completeIn(source.size()))
        return std::nullopt;
    const QByteArray exif = source.readUpTo(segment->tiffOffset, segment->tiffLength);
    if (!exifStatesAdobeRgb(ByteReader(exif)))
        return std::nullopt;
    return adobeRgbConversion();
}

std::optional<SrgbConversionPtr> jpegColour(QByteArrayView jpeg)
{
    ViewByteSource source(jpeg);
    return jpegColour(source);
}

SrgbConversionPtr stillImageColour(const QByteArray& bytes)
{
    std::optional<QByteArray> icc;
    if (sniff::isPng(bytes))
        icc = pngIccProfile(bytes);
    else if (sniff::isWebp(bytes))
        icc = webpIccProfile(bytes);
    else if (sniff::isTiff(bytes))
        icc = tiffIccProfile(bytes);
    return icc ? stated(std::move(icc)).value_or(nullptr) : nullptr;
}

} // namespace quilra
