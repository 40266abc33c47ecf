// The structured and the byte-wise searches for the Olympus count tag, apart from the
// reader's asynchronous steps so that they can be exercised on their own.

#include "data/shutter_count_reader.h"

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/bytes/tiff_ifd.h"

#include <algorithm>
#include <array>

namespace quilra {

namespace {

constexpr std::int64_t countTag = 0x0938;
constexpr std::int64_t exifIfdTag = 34665;
constexpr std::int64_t makerNoteTag = 37500;
constexpr std::int64_t makerSubIfdTag = 0x2020;
constexpr std::array<std::int64_t, 6> makerProbes{0, 8, 10, 12, 14, 16};

} // namespace

std::optional<std::int64_t> ShutterCountReader::_walkTiffForTag(QByteArrayView buffer)
{
    const auto header = tiff::readHeader(ByteReader(buffer));
    if (!header)
        return std::nullopt;
    Visited visited;
    WalkBudget budget{walkVisitBudget, walkScanBudgetFactor * buffer.size()};
    const auto found = _searchIfd(buffer, header->firstIfd, header->little, visited, 0, budget);
    if (budget.exhausted)
        return std::nullopt;
    return found;
}

std::optional<std::int64_t> ShutterCountReader::_searchIfd(QByteArrayView buffer, std::int64_t offset, bool little,
                                                           Visited& visited, int depth, WalkBudget& budget)
{
    const std::int64_t length = buffer.size();
    if (budget.exhausted || depth >= tiff::maxDepth || offset <= 0 || offset + 2 > length)
        return std::nullopt;
    if (!visited.insert(offset * 2 + (little ? 1 : 0)).second)
        return std::nullopt;
    if (--budget.visitsLeft < 0) {
        budget.exhausted = true;
        return std::nullopt;
    }
    const auto ifd = tiff::Ifd::at(ByteReader(buffer, little), offset);
    if (!ifd || ifd->count() < 1 || ifd->count() > tiff::maxEntriesPerIfd || !ifd->complete())
        return std::nullopt;

    std::optional<std::int64_t> exifOffset;
    std::optional<std::pair<std::int64_t, std::int64_t>> makerNote; // count, data offset
    for (std::uint32_t i = 0; i < ifd->count(); ++i) {
        const tiff::Entry e = *ifd->entry(i);
        if (e.tag == countTag && e.count == 1) {
            const std::int64_t v = e.inlineUnsigned() ? std::int64_t(*e.inlineUnsigned()) : -1;
            if (isAcceptedCount(v))
                return v;
        } else if (e.tag == exifIfdTag && e.count == 1) {
            exifOffset = e.field;
        } else if (e.tag == makerNoteTag) {
            makerNote = {e.count, e.valuesAt()};
        }
    }

    const int below = depth + 1;
    auto search = [&](std::int64_t at, bool order) -> std::optional<std::int64_t> {
        return _searchIfd(buffer, at, order, visited, below, budget);
    };
    if (exifOffset) {
        if (const auto v = search(*exifOffset, little))
            return v;
    }
    if (makerNote && makerNote->first > 8) {
        const auto [count, data] = *makerNote;
        for (const std::int64_t k : makerProbes) {
            const std::int64_t p = data + k;
            if (p + 2 >= length)
                break;
            if (const auto v = search(p, little))
                return v;
            if (const auto v = search(p, !little))
                return v;
        }
        if (const auto at = _findTagOffsetInRegion(buffer, data, std::min(length, data + count), little, budget)) {
            if (const auto v = search(*at, little))
                return v;
        }
    }
    if (budget.exhausted)
        return std::nullopt;
    if (const auto next = ifd->next(); next && *next > 0)
        return search(*next, little);
    return std::nullopt;
}

std::optional<QByteArrayView> ShutterCountReader::_jpegExifTiffPayload(QByteArrayView buffer)
{
    if (!sniff::isJpeg(buffer))
        return std::nullopt;
    const auto segment = findJpegExifSegment(buffer);
    if (!segment || !segment->completeIn(buffer.size()))
        return std::nullopt;
    return buffer.sliced(segment->tiffOffset, segment->tiffLength);
}

std::optional<std::int64_t> ShutterCountReader::_findTagOffsetInRegion(QByteArrayView buffer, std::int64_t start,
                                                                       std::int64_t end, bool little,
                                                                       WalkBudget& budget)
{
    if (budget.exhausted)
        return std::nullopt;
    for (std::int64_t p = std::max<std::int64_t>(start, 0); p + 12 <= end; ++p) {
        if (--budget.scanBytesLeft < 0) {
            budget.exhausted = true;
            return std::nullopt;
        }
        if (_u16(buffer, p, little) == makerSubIfdTag && _u32(buffer, p + 4, little) == 1) {
            const std::int64_t type = _u16(buffer, p + 2, little);
            if (type == 4 || type == 13)
                return _u32(buffer, p + 8, little);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ShutterCountReader::_blindScanTag(QByteArrayView buffer)
{
    const std::int64_t length = buffer.size();
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
    for (const bool little : {true, false}) {
        // The tag's two bytes as they stand in this byte order.
        const unsigned char first = little ? 0x38 : 0x09;
        const unsigned char second = little ? 0x09 : 0x38;
        for (std::int64_t p = 0; p + 12 <= length; ++p) {
            if (data[p] != first || data[p + 1] != second || _u32(buffer, p + 4, little) != 1)
                continue;
            const std::int64_t type = _u16(buffer, p + 2, little);
            const std::int64_t v = type == 3 ? _u16(buffer, p + 8, little) : type == 4 ? _u32(buffer, p + 8, little) : 0;
            if (isAcceptedCount(v))
                return v;
        }
    }
    return std::nullopt;
}

std::int64_t ShutterCountReader::_u16(QByteArrayView buffer, std::int64_t position, bool little)
{
    const auto v = ByteReader(buffer, little).u16(position);
    return v ? std::int64_t(*v) : -1;
}

std::int64_t ShutterCountReader::_u32(QByteArrayView buffer, std::int64_t position, bool little)
{
    const auto v = ByteReader(buffer, little).u32(position);
    return v ? std::int64_t(*v) : -1;
}

} // namespace quilra
