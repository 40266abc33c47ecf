#include "data/raw_preview.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>

namespace quilra {

namespace {

constexpr int maxDepth = 7;          // depths 0..6 are walked
constexpr std::uint16_t maxEntries = 512;
constexpr std::uint32_t maxOffsetValues = 64;
constexpr std::uint32_t maxSubIfds = 8;
// Crafted files can point IFDs back at themselves; no real camera file comes near this.
constexpr int maxIfdsWalked = 256;
constexpr qsizetype minWalkCandidate = 128;
constexpr qsizetype minScanCandidate = 65536; // exclusive

bool startsWith(const QByteArray& bytes, qsizetype at, const char* text)
{
    const qsizetype n = qsizetype(std::strlen(text));
    return bytes.size() >= at + n && std::memcmp(bytes.constData() + at, text, size_t(n)) == 0;
}

bool isSoi(const uchar* p)
{
    return p[0] == 0xFF && p[1] == 0xD8;
}

std::uint32_t typeSize(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

std::uint32_t readUnsigned(const QByteArray& bytes, std::int64_t at, int width, bool littleEndian)
{
    if (at < 0 || at + width > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        const int index = littleEndian ? width - 1 - i : i;
        v = (v << 8) | p[index];
    }
    return v;
}

} // namespace

// One walk over a TIFF structure, remembering the largest JPEG candidate met.
struct RawPreview::Walk {
    const QByteArray& bytes;
    bool littleEndian;
    Range best;
    // The smallest depth each IFD was walked at: a repeat at the same depth or deeper
    // can find nothing new, so only a shallower repeat walks it again.
    QHash<std::uint32_t, int> walkedAt;
    int ifdsWalked = 0;

    std::uint32_t u16(std::int64_t at) const { return readUnsigned(bytes, at, 2, littleEndian); }
    std::uint32_t u32(std::int64_t at) const { return readUnsigned(bytes, at, 4, littleEndian); }

    void consider(std::int64_t start, std::int64_t length)
    {
        if (start <= 0 || length < minWalkCandidate || start + length > bytes.size())
            return;
        if (!isSoi(reinterpret_cast<const uchar*>(bytes.constData()) + start))
            return;
        if (length > best.length)
            best = {qsizetype(start), qsizetype(length)};
    }

    void walkIfd(std::int64_t offset, int depth)
    {
        if (depth >= maxDepth || offset <= 0 || offset + 2 > bytes.size())
            return;
        const auto key = std::uint32_t(offset);
        const auto seen = walkedAt.constFind(key);
        if (seen != walkedAt.constEnd() && *seen <= depth)
            return;
        if (ifdsWalked >= maxIfdsWalked)
            return;
        walkedAt.insert(key, depth);
        ++ifdsWalked;

        const std::uint32_t count = u16(offset);
        if (count < 1 || count > maxEntries)
            return;

        std::uint32_t jpegOffset = 0;
        std::uint32_t jpegLength = 0;
        std::vector<std::uint32_t> stripOffsets;
        std::vector<std::uint32_t> stripCounts;

        for (std::uint32_t i = 0; i < count; ++i) {
            const std::int64_t e = offset + 2 + 12 * std::int64_t(i);
            if (e + 12 > bytes.size())
                break;
            const std::uint32_t tag = u16(e);
            const auto type = std::uint16_t(u16(e + 2));
            const std::uint32_t valueCount = u32(e + 4);
            const std::uint32_t field = u32(e + 8);
            const std::uint64_t total = std::uint64_t(typeSize(type)) * valueCount;
            const std::int64_t valuesAt = total > 4 ? std::int64_t(field) : e + 8;

            switch (tag) {
            case 273:
                stripOffsets = _readOffsets(bytes, valuesAt, valueCount, type, littleEndian);
                break;
            case 279:
                stripCounts = _readOffsets(bytes, valuesAt, valueCount, type, littleEndian);
                break;
            case 513:
                jpegOffset = field;
                break;
            case 514:
                jpegLength = field;
                break;
            case 330: case 400: case 34665:
                if (valueCount == 1) {
                    walkIfd(field, depth + 1);
                } else if (total >= 4) {
                    const std::uint32_t n = std::min(valueCount, maxSubIfds);
                    for (std::uint32_t k = 0; k < n; ++k)
                        walkIfd(u32(valuesAt + 4 * std::int64_t(k)), depth + 1);
                }
                break;
            default:
                break;
            }
        }

        consider(jpegOffset, jpegLength);
        if (stripOffsets.size() == stripCounts.size()) {
            for (std::size_t k = 0; k < stripOffsets.size(); ++k)
                consider(stripOffsets[k], stripCounts[k]);
        } else if (stripOffsets.size() == 1 && stripCounts.size() >= 2) {
            std::int64_t sum = 0;
            for (std::uint32_t c : stripCounts)
                sum += c;
            consider(stripOffsets.front(), sum);
        }

        const std::int64_t nextAt = offset + 2 + 12 * std::int64_t(count);
        if (nextAt + 4 <= bytes.size()) {
            const std::uint32_t next = u32(nextAt);
            if (next != 0)
                walkIfd(next, depth + 1);
        }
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
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return rawExtensions().contains(QStringView(lower).mid(dot));
}

std::optional<QByteArray> RawPreview::embeddedJpeg(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    if (isSoi(reinterpret_cast<const uchar*>(bytes.constData())))
        return bytes;
    if (bytes.size() < 16)
        return std::nullopt;
    if (_isPng(bytes) || _isWebp(bytes) || _isGif(bytes) || _isHeifFtyp(bytes))
        return std::nullopt;

    std::optional<Range> found;
    if (startsWith(bytes, 0, "II"))
        found = _largestJpegInTiff(bytes, true);
    else if (startsWith(bytes, 0, "MM"))
        found = _largestJpegInTiff(bytes, false);
    if (!found)
        found = _largestJpegBlob(bytes);
    if (!found)
        return std::nullopt;
    return bytes.mid(found->start, found->length);
}

std::optional<RawPreview::Range> RawPreview::_largestJpegInTiff(const QByteArray& bytes, bool littleEndian)
{
    Walk walk{bytes, littleEndian, {}, {}, 0};
    if (walk.u16(2) != 42)
        return std::nullopt;
    walk.walkIfd(walk.u32(4), 0);
    if (walk.best.length == 0)
        return std::nullopt;
    return walk.best;
}

std::vector<std::uint32_t> RawPreview::_readOffsets(const QByteArray& bytes, std::int64_t start, std::uint32_t count,
                                                    std::uint16_t type, bool littleEndian)
{
    const std::uint32_t n = std::min(count, maxOffsetValues);
    const int width = type == 3 ? 2 : 4;
    std::vector<std::uint32_t> values;
    values.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        values.push_back(readUnsigned(bytes, start + std::int64_t(i) * width, width, littleEndian));
    return values;
}

std::optional<RawPreview::Range> RawPreview::_largestJpegBlob(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype length = bytes.size();
    Range best;
    qsizetype i = 0;
    while (i < length - 3) {
        if (!isSoi(data + i)) {
            // Jump to the next 0xFF that could start a marker.
            const void* ff = std::memchr(data + i + 1, 0xFF, size_t(length - 3 - (i + 1)));
            i = ff ? static_cast<const uchar*>(ff) - data : length;
            continue;
        }
        qsizetype end = -1;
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
        if (end < 0)
            break;
        const qsizetype candidate = end - i;
        if (candidate > minScanCandidate && candidate > best.length && _looksLikeJpeg(data + i, candidate))
            best = {i, candidate};
        i = end;
    }
    if (best.length == 0)
        return std::nullopt;
    return best;
}

bool RawPreview::_looksLikeJpeg(const uchar* data, qsizetype length)
{
    if (length < 6 || !isSoi(data))
        return false;
    bool sawFrame = false;
    qsizetype pos = 2;
    for (;;) {
        if (pos >= length - 1 || data[pos] != 0xFF)
            return false;
        while (pos < length && data[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            return false;
        const uchar marker = data[pos];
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
        const int segment = (data[pos + 1] << 8) | data[pos + 2];
        if (segment < 2)
            return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            sawFrame = true;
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
    return startsWith(bytes, 0, "\x89PNG");
}

bool RawPreview::_isWebp(const QByteArray& bytes)
{
    return startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP");
}

bool RawPreview::_isGif(const QByteArray& bytes)
{
    return startsWith(bytes, 0, "GIF");
}

bool RawPreview::_isHeifFtyp(const QByteArray& bytes)
{
    return startsWith(bytes, 4, "ftyp");
}

bool HostDecodableImage::isTiffPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
}

bool HostDecodableImage::needsHostDecode(const QString& path)
{
    return RawPreview::isRawPath(path) || isTiffPath(path);
}

} // namespace quilra
