#include "platform/codec/colour_profile_read.h"

#include "platform/bytes/chunk_walk.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/bytes/tiff_ifd.h"

#include <zlib.h>

#include <string_view>

namespace quilra {

namespace {

using namespace std::string_view_literals;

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
    bool broken = false;
    forEachJpegSegment(source, [&](const ByteChunk& s, uchar marker) {
        if (marker != 0xE2 || s.length < 2 + iccChunkHeader)
            return true;
        const QByteArray head = source.readUpTo(s.body, iccChunkHeader);
        if (head.size() != iccChunkHeader || !head.startsWith(QByteArrayView("ICC_PROFILE\0", 12)))
            return true;
        const int number = uchar(head[12]);
        const int total = uchar(head[13]);
        const std::int64_t size = s.length - 2 - iccChunkHeader;
        broken = total == 0 || number != chunks + 1 || (count && total != count)
                 || profile.size() + size > maxColourProfileBytes;
        if (broken)
            return false;
        count = total;
        const QByteArray data = source.readUpTo(s.body + iccChunkHeader, size);
        broken = data.size() != size;
        if (broken)
            return false;
        profile += data;
        ++chunks;
        return true;
    });
    if (broken || chunks == 0 || chunks != count)
        return std::nullopt;
    return profile;
}

std::optional<QByteArray> pngIccProfile(QByteArrayView png)
{
    const ByteReader r(png, false);
    std::optional<QByteArrayView> compressed;
    bool unusable = false;
    const bool whole = forEachPngChunk(r, [&](const ByteChunk& c) {
        // An sRGB chunk outranks a profile.
        unusable = r.matches(c.at + 4, "sRGB"sv);
        if (unusable || r.matches(c.at + 4, "IDAT"sv) || r.matches(c.at + 4, "IEND"sv))
            return false;
        if (r.matches(c.at + 4, "iCCP"sv) && !compressed) {
            const QByteArrayView body = *r.bytes(c.body, c.length);
            const qsizetype nul = body.indexOf('\0');
            // A name of 1 to 79 bytes, its end, the compression method (0: zlib).
            unusable = nul < 1 || nul > 79 || body.size() < nul + 2 || body[nul + 1] != 0;
            if (unusable)
                return false;
            compressed = body.sliced(nul + 2);
        }
        return true;
    });
    if (!whole || unusable || !compressed)
        return std::nullopt;
    return inflated(*compressed);
}

std::optional<QByteArray> webpIccProfile(QByteArrayView webp)
{
    const ByteReader r(webp, true);
    std::optional<QByteArray> profile;
    forEachRiffChunk(r, [&](const ByteChunk& c) {
        if (!r.matches(c.at, "ICCP"sv))
            return true;
        profile = copied(r.bytes(c.body, c.length));
        return false;
    });
    return profile;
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
