/*
 * Finds what a JPEG, PNG, WebP or TIFF states of its colours and what model its decoded pixels
 * have, using bounded reads of each container. Each format's reader gives raw ICC bytes or none,
 * and every profile is capped at maxColourProfileBytes. jpegColour and stillImageColourStatement
 * gather these into a ColourStatement, with a JPEG's EXIF Adobe RGB placed after its own profile.
 * The pixel-model readers pair that statement with a model for srgbConversionFor. Malformed or
 * oversized input yields none rather than part of a profile.
 */
#include "platform/codec/colour_profile_read.h"

#include "platform/bytes/chunk_walk.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/bytes/tiff_ifd.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace quilra {

namespace {

using namespace std::string_view_literals;

constexpr std::int64_t iccChunkHeader = 14; // "ICC_PROFILE\0", the chunk's number, the count

// Gives none both for a missing view and for one past the cap, so callers need not check the size
// themselves.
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
        // Each pass roughly doubles the buffer (by at least 4096 bytes) but never past one byte
        // beyond the cap. At 3 MiB written, for example, it grows by 1 MiB + 1, and filling that
        // extra byte means the profile is too large.
        const qsizetype grow = std::min<qsizetype>(std::max<qsizetype>(have, 4096), maxColourProfileBytes + 1 - have);
        // No room to grow means the buffer already holds cap + 1 bytes, so the loop ends and the
        // size check below refuses the result.
        if (grow <= 0)
            break;
        out.resize(have + grow);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        stream.avail_out = uInt(grow);
        status = inflate(&stream, Z_NO_FLUSH);
        // Shrinks back to the bytes inflate actually wrote, so the next pass grows from the true
        // size.
        out.resize(have + grow - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    // Only a stream that ended cleanly within the cap counts. One that runs out of input leaves a
    // status other than Z_STREAM_END and is refused.
    if (status != Z_STREAM_END || out.size() > maxColourProfileBytes)
        return std::nullopt;
    return out;
}

std::optional<tiff::Entry> findEntry(const tiff::Ifd& ifd, std::uint16_t tag)
{
    // The walk is bounded by tiff::maxEntriesPerIfd so a huge stated count cannot make it long. An
    // unreadable entry ends the search with none.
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
    // A pointer back to the IFD it stands in is refused, so the lookup cannot land on the same
    // directory again.
    if (!offset || std::int64_t(*offset) == ifd.offset())
        return std::nullopt;
    return tiff::Ifd::at(bytes, *offset);
}

} // namespace

std::optional<QByteArray> jpegIccProfile(ByteSource& source)
{
    struct Chunk {
        std::int64_t data = 0;
        std::int64_t size = -1; // none yet
    };
    std::vector<Chunk> chunks; // by sequence number, from 1
    std::int64_t total = 0;
    bool broken = false;
    // Only offsets and sizes are kept during the walk. The chunk bodies are read afterwards, once
    // the whole set is known to be consistent and within the cap.
    forEachJpegSegment(source, [&](const ByteChunk& s, uchar marker) {
        if (marker != 0xE2 || s.length < 2 + iccChunkHeader)
            return true;
        const QByteArray head = source.readUpTo(s.body, iccChunkHeader);
        if (head.size() != iccChunkHeader || !head.startsWith(QByteArrayView("ICC_PROFILE\0", 12)))
            return true;
        const int number = uchar(head[12]);
        const int count = uchar(head[13]);
        // The segment length counts its own two bytes and the 14-byte header before the profile
        // bytes. A segment of length 65535 therefore carries 65519 bytes of profile.
        const std::int64_t size = s.length - 2 - iccChunkHeader;
        // The first chunk met fixes the count, and every later chunk must state the same count.
        if (chunks.empty())
            chunks.resize(std::size_t(count));
        // Any inconsistency stops the walk and gives no profile at all rather than part of one.
        broken = count == 0 || std::size_t(count) != chunks.size() || number < 1 || number > count
            || chunks[std::size_t(number - 1)].size >= 0 || total + size > maxColourProfileBytes;
        if (broken)
            return false;
        chunks[std::size_t(number - 1)] = Chunk{s.body + iccChunkHeader, size};
        total += size;
        return true;
    });
    if (broken || chunks.empty())
        return std::nullopt;
    QByteArray profile;
    profile.reserve(qsizetype(total));
    for (const Chunk& chunk : chunks) {
        // A slot still at -1 is a chunk numbered within the count that never came, such as count 3
        // with only chunks 1 and 3.
        if (chunk.size < 0)
            return std::nullopt;
        const QByteArray data = source.readUpTo(chunk.data, chunk.size);
        if (data.size() != chunk.size)
            return std::nullopt;
        profile += data;
    }
    return profile;
}

std::optional<PixelModel> jpegPixelModel(ByteSource& source)
{
    std::optional<PixelModel> model;
    forEachJpegSegment(source, [&](const ByteChunk& s, uchar marker) {
        // Frame headers: C0 to CF but for the table and arithmetic-coding markers.
        if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC)
            return true;
        const QByteArray frame = source.readUpTo(s.body, 6);
        if (frame.size() == 6) {
            // The sixth byte of a frame header is its component count, after the precision, the
            // height and the width.
            switch (uchar(frame[5])) {
            case 1:
                model = PixelModel::grey;
                break;
            case 3:
                model = PixelModel::rgb;
                break;
            case 4:
                model = PixelModel::cmyk;
                break;
            default:
                break;
            }
        }
        // Only the first frame header decides. A count other than 1, 3 or 4 leaves no model.
        return false;
    });
    return model;
}

std::optional<QByteArray> pngIccProfile(QByteArrayView png)
{
    const ByteReader r(png, false);
    std::optional<QByteArrayView> compressed;
    bool unusable = false;
    // The walk stops at the first IDAT or IEND, so sRGB and iCCP chunks count only where they
    // stand before the image data.
    const bool whole = forEachPngChunk(r, [&](const ByteChunk& c) {
        // An sRGB chunk outranks a profile.
        unusable = r.matches(c.at + 4, "sRGB"sv);
        if (unusable || r.matches(c.at + 4, "IDAT"sv) || r.matches(c.at + 4, "IEND"sv))
            return false;
        // Only the first iCCP chunk is taken.
        if (r.matches(c.at + 4, "iCCP"sv) && !compressed) {
            const QByteArrayView body = *r.bytes(c.body, c.length);
            const qsizetype nul = body.indexOf('\0');
            // A name of 1 to 79 bytes, its end, the compression method (0: zlib).
            unusable = nul < 1 || nul > 79 || body.size() < nul + 2 || body[nul + 1] != 0;
            if (unusable)
                return false;
            // After the name's terminator and the method byte, the rest of the chunk is the zlib
            // stream.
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
        // Only the first ICCP chunk is read; one above the cap gives none.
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
    // Only BYTE (1) and UNDEFINED (7) values are taken, and the stated length is checked against
    // the cap before any bytes are read.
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
    // 0x8769 is IFD0's pointer to the EXIF IFD, and 0xA005 below is the EXIF IFD's pointer to the
    // interoperability IFD.
    const std::optional<tiff::Ifd> exif = ifd0 ? subIfd(r, *ifd0, 0x8769) : std::nullopt;
    if (!exif)
        return false;
    const std::optional<tiff::Entry> space = findEntry(*exif, 0xA001);
    const std::optional<std::uint32_t> value = space ? space->inlineUnsigned() : std::nullopt;
    if (!value || (*value != 65535 && *value != 2))
        return false;
    const std::optional<tiff::Ifd> interop = subIfd(r, *exif, 0xA005);
    const std::optional<tiff::Entry> index = interop ? findEntry(*interop, 0x0001) : std::nullopt;
    // The index must be an ASCII value at least three bytes long whose bytes start with "R03".
    return index && index->type == 2 && index->count >= 3 && r.matches(index->valuesAt(), "R03"sv);
}

ColourStatement jpegColour(ByteSource& source)
{
    ColourStatement statement;
    // The embedded profile goes first, as the stronger statement. srgbConversionFor therefore
    // falls back to the EXIF's Adobe RGB only where that profile is of no use.
    if (std::optional<QByteArray> icc = jpegIccProfile(source))
        statement.emplace_back(std::move(*icc));
    const std::optional<JpegExifSegment> segment = findJpegExifSegment(source);
    // The EXIF's TIFF block is read only when it lies wholly within the source.
    if (segment && segment->tiffLength > 0 && segment->completeIn(source.size())
        && exifStatesAdobeRgb(ByteReader(source.readUpTo(segment->tiffOffset, segment->tiffLength))))
        statement.push_back(adobeRgbColourProfile());
    return statement;
}

ColourStatement jpegColour(QByteArrayView jpeg)
{
    ViewByteSource source(jpeg);
    return jpegColour(source);
}

bool jpegStatesColour(QByteArrayView jpeg)
{
    ViewByteSource source(jpeg);
    // Without a known pixel model no profile can be judged of use, so the JPEG counts as stating
    // nothing.
    const std::optional<PixelModel> model = jpegPixelModel(source);
    if (!model)
        return false;
    const ColourStatement statement = jpegColour(source);
    // A profile describing sRGB counts as well: its decision is a null conversion, which still has
    // a value.
    return std::any_of(statement.begin(), statement.end(),
                       [&](const ColourProfile& profile) { return srgbConversionFor(profile, *model).has_value(); });
}

std::optional<PixelModel> stillImagePixelModel(QByteArrayView bytes)
{
    if (sniff::isPng(bytes)) {
        // The header chunk's colour type, after the signature, the chunk's length and type, the
        // size and the bit depth.
        const std::optional<std::uint8_t> type = ByteReader(bytes, false).u8(25);
        switch (type.value_or(0xFF)) {
        case 0:
            return PixelModel::grey;
        case 4:
            return PixelModel::greyAlpha;
        case 2:
        // Palette pictures decode as RGB.
        case 3:
            return PixelModel::rgb;
        case 6:
            return PixelModel::rgba;
        default:
            return std::nullopt;
        }
    }
    if (sniff::isWebp(bytes)) {
        // An extended file's flags say whether it holds an alpha channel.
        const ByteReader r(bytes, true);
        const bool extended = r.matches(12, "VP8X"sv);
        // Bit 0x10 of the VP8X flags marks alpha. A WebP without a VP8X chunk is taken as RGB.
        return extended && (r.u8(20).value_or(0) & 0x10) ? PixelModel::rgba : PixelModel::rgb;
    }
    if (!sniff::isTiff(bytes))
        return std::nullopt;
    const ByteReader plain(bytes);
    const std::optional<tiff::Header> header = tiff::readHeader(plain);
    const ByteReader r = plain.inOrder(header ? header->little : true);
    const std::optional<tiff::Ifd> ifd = header ? tiff::Ifd::at(r, header->firstIfd) : std::nullopt;
    if (!ifd)
        return std::nullopt;
    const std::optional<tiff::Entry> photometric = findEntry(*ifd, 262);
    const std::optional<std::uint32_t> kind = photometric ? photometric->inlineUnsigned() : std::nullopt;
    const std::optional<tiff::Entry> extra = findEntry(*ifd, 338);
    // Tag 338 lists extra samples per pixel, and any extra sample at all is taken as alpha.
    const bool alpha = extra && extra->count > 0;
    switch (kind.value_or(0xFFFF)) {
    case 0: // white is zero
    case 1: // black is zero
        return alpha ? PixelModel::greyAlpha : PixelModel::grey;
    case 2: // RGB
        return alpha ? PixelModel::rgba : PixelModel::rgb;
    case 3: // palette
    // Palette and YCbCr TIFFs decode to RGB. Other photometric kinds, such as CMYK (5) and Lab,
    // fall to the default and give none.
    case 6: // YCbCr
        return PixelModel::rgb;
    default:
        return std::nullopt;
    }
}

ColourStatement stillImageColourStatement(QByteArrayView bytes)
{
    std::optional<QByteArray> icc;
    // The reader is chosen by sniffing the format, and any other format states nothing.
    if (sniff::isPng(bytes))
        icc = pngIccProfile(bytes);
    else if (sniff::isWebp(bytes))
        icc = webpIccProfile(bytes);
    else if (sniff::isTiff(bytes))
        icc = tiffIccProfile(bytes);
    ColourStatement statement;
    if (icc)
        statement.emplace_back(std::move(*icc));
    return statement;
}

SrgbConversionPtr stillImageColour(const QByteArray& bytes)
{
    const std::optional<PixelModel> model = stillImagePixelModel(bytes);
    // Without a known model nothing is decided, and the picture decodes unconverted (null).
    return model ? srgbConversionFor(stillImageColourStatement(bytes), *model) : nullptr;
}

} // namespace quilra
