/*
 * Finds the largest JPEG inside an image file and returns it ready to decode, and sorts paths into
 * RAW and TIFF by extension. embeddedJpeg returns a JPEG input unchanged and gives none for PNG,
 * WebP, GIF and ISO media. For other files it walks any TIFF structure with Walk, which follows
 * IFD chains and IFD-valued tags and keeps the largest JPEG candidate named by strip or JPEG
 * offsets. Where that finds nothing, it scans the bytes for SOI-to-EOI streams that _looksLikeJpeg
 * accepts. The chosen JPEG then takes the RAW's Adobe RGB profile and orientation unless it states
 * its own.
 */
#include "data/raw_preview.h"

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/tiff_ifd.h"
#include "platform/codec/colour_profile.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/orientation.h"
#include "platform/codec/probe_tiff.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>

namespace quilra {

namespace {

constexpr qsizetype minWalkCandidate = 128;
// The scan keeps only streams strictly longer than this, so short runs between chance SOI and EOI
// byte pairs are passed over; candidates named by IFD offsets need only minWalkCandidate bytes.
constexpr qsizetype minScanCandidate = 65536; // exclusive

// The caller must guarantee two readable bytes at p.
bool isSoi(const uchar* p)
{
    return p[0] == 0xFF && p[1] == 0xD8;
}

// Unlike the TIFF field sizes elsewhere, this walk counts IFD values (type 13) one byte
// each, so that a short list of them is not followed.
std::uint64_t valueBytes(const tiff::Entry& e)
{
    return std::uint64_t(e.type == 13 ? 1 : tiff::fieldTypeSize(e.type)) * e.count;
}

// Values of more than 4 bytes lie at the offset held in the field; shorter ones lie inline, 8
// bytes into the 12-byte entry, after tag, type and count. Two SHORTs (4 bytes) are thus read at
// e.at + 8.
std::int64_t valuesAt(const tiff::Entry& e)
{
    return valueBytes(e) > 4 ? std::int64_t(e.field) : e.at + 8;
}

// The JPEG with an EXIF block stating `orientation` put first after its SOI marker: a
// little-endian TIFF header and one IFD of one entry (274, SHORT), where every decoder of
// the application looks for it.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    // The length field 0x22 = 34 counts itself (2), "Exif\0\0" (6), the TIFF header (8), the entry
    // count (2), the entry (12) and the next-IFD offset (4); sizeof - 1 drops the literal's
    // closing NUL, leaving 36 bytes.
    static constexpr char segment[] = "\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0"
                                      "\x01\0" "\x12\x01\x03\0\x01\0\0\0" "\0\0\0\0" "\0\0\0\0";
    QByteArray exif(segment, sizeof segment - 1);
    // Index 28 skips marker and length (4), Exif id (6), TIFF header (8), entry count (2) and the
    // entry's tag, type and count (8), landing on the value's low byte in little-endian order; the
    // high byte stays 0.
    exif[4 + 6 + 8 + 2 + 8] = char(orientation);
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// The JPEG with `icc` (of at most 65519 bytes) as its ICC profile, in one APP2 chunk put
// first after its SOI marker.
QByteArray withColourProfile(const QByteArray& jpeg, const QByteArray& icc)
{
    // The length counts its own two bytes, the 14-byte id with chunk 1 of 1, and the profile; the
    // 65519-byte cap keeps it within 65535.
    const qsizetype length = 2 + 14 + icc.size();
    QByteArray segment("\xFF\xE2", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += QByteArrayView("ICC_PROFILE\0\x01\x01", 14);
    segment += icc;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

// One walk over a TIFF structure, remembering the largest JPEG candidate met.
struct RawPreview::Walk {
    const QByteArray& bytes;
    bool littleEndian;
    // A length of 0 means no candidate yet.
    Range best;
    // The smallest depth each IFD was walked at: a repeat at the same depth or deeper
    // can find nothing new, so only a shallower repeat walks it again.
    QHash<std::uint32_t, int> walkedAt;
    // Caps the IFDs visited in the whole walk, so files whose offsets branch or loop stay bounded.
    int ifdsWalked = 0;

    ByteReader reader() const { return ByteReader(bytes, littleEndian); }
    // An unreadable offset gives 0, which walkIfd rejects as offset <= 0.
    std::uint32_t u32(std::int64_t at) const { return reader().u32(at).value_or(0); }

    void consider(std::int64_t start, std::int64_t length)
    {
        // Rejects offset 0, short candidates and any that run past the buffer; the SOI check below
        // then reads only in-range bytes.
        if (start <= 0 || length < minWalkCandidate || start + length > bytes.size())
            return;
        if (!isSoi(reinterpret_cast<const uchar*>(bytes.constData()) + start))
            return;
        // Only a strictly longer candidate replaces the best, so the first of equal lengths wins.
        if (length > best.length)
            best = {qsizetype(start), qsizetype(length)};
    }

    void walkIfd(std::int64_t offset, int depth)
    {
        // The depth limit bounds recursion through sub-IFDs and next-IFD links alike.
        if (depth >= tiff::maxDepth || offset <= 0)
            return;
        const auto ifd = tiff::Ifd::at(reader(), offset);
        if (!ifd)
            return;
        const auto key = std::uint32_t(offset);
        const auto seen = walkedAt.constFind(key);
        // An IFD first walked at depth 2 and met again at depth 1 is walked again; met again at
        // depth 3, it is skipped.
        if (seen != walkedAt.constEnd() && *seen <= depth)
            return;
        if (ifdsWalked >= tiff::maxIfdsPerWalk)
            return;
        walkedAt.insert(key, depth);
        ++ifdsWalked;

        if (ifd->count() < 1 || ifd->count() > tiff::maxEntriesPerIfd)
            return;

        std::uint32_t jpegOffset = 0;
        std::uint32_t jpegLength = 0;
        std::vector<std::uint32_t> stripOffsets;
        std::vector<std::uint32_t> stripCounts;

        for (std::uint32_t i = 0; i < ifd->count(); ++i) {
            const auto e = ifd->entry(i);
            if (!e)
                break;
            switch (e->tag) {
            // Standard TIFF tags: 273 strip offsets, 279 strip byte counts, 513 and 514 the JPEG
            // interchange offset and length.
            case 273:
                stripOffsets = _readOffsets(bytes, valuesAt(*e), e->count, e->type, littleEndian);
                break;
            case 279:
                stripCounts = _readOffsets(bytes, valuesAt(*e), e->count, e->type, littleEndian);
                break;
            case 513:
                jpegOffset = e->field;
                break;
            case 514:
                jpegLength = e->field;
                break;
            // Tags whose values this walk treats as IFD offsets, each followed one level deeper.
            case 330: case 400: case 34665:
                // A single offset sits in the field; for several, a count of 3 LONGs (12 bytes)
                // reads three offsets, while 3 values of type 13 (3 bytes) are not followed.
                if (e->count == 1) {
                    walkIfd(e->field, depth + 1);
                } else if (valueBytes(*e) >= 4) {
                    const std::uint32_t n = std::min(e->count, tiff::maxSubIfds);
                    for (std::uint32_t k = 0; k < n; ++k)
                        walkIfd(u32(valuesAt(*e) + 4 * std::int64_t(k)), depth + 1);
                }
                break;
            default:
                break;
            }
        }

        consider(jpegOffset, jpegLength);
        // Equal lists pair each offset with its count; two empty lists add nothing.
        if (stripOffsets.size() == stripCounts.size()) {
            for (std::size_t k = 0; k < stripOffsets.size(); ++k)
                consider(stripOffsets[k], stripCounts[k]);
        } else if (stripOffsets.size() == 1 && stripCounts.size() >= 2) {
            std::int64_t sum = 0;
            for (std::uint32_t c : stripCounts)
                sum += c;
            consider(stripOffsets.front(), sum);
        }

        // The next IFD in the chain counts one level deeper, so a long chain also stops at
        // maxDepth.
        if (const auto next = ifd->next(); next && *next != 0)
            walkIfd(*next, depth + 1);
    }
};

const QStringList& RawPreview::rawExtensions()
{
    static const QStringList extensions = {
        QStringLiteral(".orf"), QStringLiteral(".cr2"), QStringLiteral(".cr3"), QStringLiteral(".crw"),
        QStringLiteral(".nef"), QStringLiteral(".nrw"), QStringLiteral(".arw"), QStringLiteral(".sr2"),
        QStringLiteral(".srf"), QStringLiteral(".dng"), QStringLiteral(".raf"), QStringLiteral(".rw2"),
        QStringLiteral(".pef"), QStringLiteral(".srw"), QStringLiteral(".raw"), QStringLiteral(".rwl"),
        QStringLiteral(".3fr"), QStringLiteral(".iiq"),
    };
    return extensions;
}

bool RawPreview::isRawPath(const QString& path)
{
    const QString lower = path.toLower();
    // "photo.NEF" yields ".nef" and matches; "photo.nef.zip" yields ".zip" and does not.
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return rawExtensions().contains(QStringView(lower).mid(dot));
}

std::optional<QByteArray> RawPreview::embeddedJpeg(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // A JPEG input is returned as is: no profile or orientation is added to it.
    if (isSoi(reinterpret_cast<const uchar*>(bytes.constData())))
        return bytes;
    if (bytes.size() < 16)
        return std::nullopt;
    // These formats can hold byte pairs that a blind scan would take for JPEG markers.
    if (_isPng(bytes) || _isWebp(bytes) || _isGif(bytes) || _isHeifFtyp(bytes))
        return std::nullopt;

    std::optional<Range> found;
    if (const auto header = tiff::readHeader(ByteReader(bytes)))
        found = _largestJpegInTiff(bytes, header->little);
    if (!found)
        found = _largestJpegBlob(bytes);
    if (!found)
        return std::nullopt;
    QByteArray jpeg = bytes.mid(found->start, found->length);
    // A camera writes the photo's orientation and colour space into the RAW file's EXIF and
    // seldom into the JPEG it embeds: the JPEG takes them over unless it states its own.
    // Its colours are those of the camera's Adobe RGB option where the RAW states it.
    if (!jpegStatesColour(jpeg) && exifStatesAdobeRgb(ByteReader(bytes))) {
        const QByteArray adobe = adobeRgbIcc();
        if (!adobe.isEmpty() && adobe.size() <= 65519)
            jpeg = withColourProfile(jpeg, adobe);
    }
    // Orientation 1 needs no rotation, so nothing is inserted for it.
    const int orientation =
        probeTiff(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())).orientation;
    if (orientation != 1 && !statedExifOrientation(jpeg))
        jpeg = withOrientation(jpeg, orientation);
    return jpeg;
}

std::optional<RawPreview::Range> RawPreview::_largestJpegInTiff(const QByteArray& bytes, bool littleEndian)
{
    const auto header = tiff::readHeader(ByteReader(bytes));
    // The header is read again so that an endianness argument differing from the file gives none.
    if (!header || header->little != littleEndian)
        return std::nullopt;
    Walk walk{bytes, littleEndian, {}, {}, 0};
    walk.walkIfd(header->firstIfd, 0);
    if (walk.best.length == 0)
        return std::nullopt;
    return walk.best;
}

std::vector<std::uint32_t> RawPreview::_readOffsets(const QByteArray& bytes, std::int64_t start, std::uint32_t count,
                                                    std::uint16_t type, bool littleEndian)
{
    // SHORT (type 3) values are 2 bytes each, all others read as 4; an unreadable value becomes 0,
    // which consider rejects.
    const std::uint32_t n = std::min(count, tiff::maxOffsetValues);
    const ByteReader reader(bytes, littleEndian);
    std::vector<std::uint32_t> values;
    values.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (type == 3)
            values.push_back(reader.u16(start + std::int64_t(i) * 2).value_or(0));
        else
            values.push_back(reader.u32(start + std::int64_t(i) * 4).value_or(0));
    }
    return values;
}

std::optional<RawPreview::Range> RawPreview::_largestJpegBlob(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype length = bytes.size();
    Range best;
    qsizetype i = 0;
    // At each step i advances past an SOI and its EOI, or to the next 0xFF, or to the end.
    while (i < length - 3) {
        if (!isSoi(data + i)) {
            // Jump to the next 0xFF that could start a marker.
            const void* ff = std::memchr(data + i + 1, 0xFF, size_t(length - 3 - (i + 1)));
            // Without another 0xFF the loop ends, as i becomes length.
            i = ff ? static_cast<const uchar*>(ff) - data : length;
            continue;
        }
        qsizetype end = -1;
        // The first FF D9 after the SOI ends the candidate.
        for (qsizetype j = i + 2; j < length - 1;) {
            const void* ff = std::memchr(data + j, 0xFF, size_t(length - 1 - j));
            if (!ff)
                break;
            j = static_cast<const uchar*>(ff) - data;
            if (data[j + 1] == 0xD9) {
                end = j + 2;
                break;
            }
            ++j;
        }
        // With no EOI after this SOI, no later SOI can find one either.
        if (end < 0)
            break;
        const qsizetype candidate = end - i;
        if (candidate > minScanCandidate && candidate > best.length && _looksLikeJpeg(data + i, candidate))
            best = {i, candidate};
        // The scan resumes after the EOI, so an SOI inside a kept stream is not tried on its own.
        i = end;
    }
    if (best.length == 0)
        return std::nullopt;
    return best;
}

// Walks the marker segments after the SOI until SOS or EOI, true only when a C0, C1 or C2 frame
// header came first.
bool RawPreview::_looksLikeJpeg(const uchar* data, qsizetype length)
{
    if (length < 6 || !isSoi(data))
        return false;
    bool sawFrame = false;
    qsizetype pos = 2;
    for (;;) {
        if (pos >= length - 1 || data[pos] != 0xFF)
            return false;
        // Extra 0xFF fill bytes before a marker are skipped.
        while (pos < length && data[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            return false;
        const uchar marker = data[pos];
        // TEM and RST0-RST7 carry no length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            ++pos;
            continue;
        }
        if (marker == 0xD8)
            return false;
        if (marker == 0xD9 || marker == 0xDA)
            return sawFrame;
        if (pos + 2 >= length)
            return false;
        // The big-endian length counts its own two bytes; a marker at pos 3 with length 16 puts
        // the next marker at 3 + 1 + 16 = 20.
        const int segment = (data[pos + 1] << 8) | data[pos + 2];
        if (segment < 2)
            return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            sawFrame = true;
        // Only frame headers, DHT, DQT, DRI, APPn and COM may stand before the scan; any other
        // marker fails.
        const bool skippable = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC4 ||
                               marker == 0xDB || marker == 0xDD || (marker >= 0xE0 && marker <= 0xEF) ||
                               marker == 0xFE;
        if (!skippable)
            return false;
        pos += 1 + segment;
        if (pos > length)
            return false;
    }
}

bool RawPreview::_isPng(const QByteArray& bytes)
{
    return sniff::beginsLikePng(bytes);
}

bool RawPreview::_isWebp(const QByteArray& bytes)
{
    return sniff::isWebp(bytes);
}

bool RawPreview::_isGif(const QByteArray& bytes)
{
    return sniff::beginsLikeGif(bytes);
}

bool RawPreview::_isHeifFtyp(const QByteArray& bytes)
{
    return sniff::isIsoMedia(bytes);
}

bool HostDecodableImage::isTiffPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
}

// Either test alone is enough to route the path to the host's decoder.
bool HostDecodableImage::needsHostDecode(const QString& path)
{
    return RawPreview::isRawPath(path) || isTiffPath(path);
}

} // namespace quilra
