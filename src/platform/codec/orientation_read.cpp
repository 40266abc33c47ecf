#include "platform/codec/orientation.h"

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/codec/probe_tiff.h"

namespace quilra {

namespace {

using namespace std::string_view_literals;

// The TIFF inside an EXIF block, with or without its "Exif\0\0" prefix.
int orientationOfExifBlock(const ByteReader& bytes, std::int64_t at, std::int64_t length)
{
    if (length >= 6 && bytes.matches(at, "Exif\0\0"sv)) {
        at += 6;
        length -= 6;
    }
    return probeTiff(bytes.data() + at, std::size_t(length)).orientation;
}

int jpegOrientation(const QByteArray& bytes)
{
    const auto segment = findJpegExifSegment(bytes);
    if (!segment || !segment->completeIn(bytes.size()))
        return 1;
    return probeTiff(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + segment->tiffOffset,
                     std::size_t(segment->tiffLength))
        .orientation;
}

int pngOrientation(const ByteReader& r)
{
    std::int64_t pos = 8;
    while (r.has(pos, 8)) {
        const std::uint32_t length = *r.u32(pos);
        if (!r.has(pos + 8, length))
            return 1;
        if (r.matches(pos + 4, "eXIf"sv))
            return orientationOfExifBlock(r, pos + 8, length);
        if (r.matches(pos + 4, "IEND"sv))
            return 1;
        pos += 12 + std::int64_t(length);
    }
    return 1;
}

int webpOrientation(const ByteReader& r)
{
    std::int64_t pos = 12;
    while (r.has(pos, 8)) {
        const std::uint32_t length = *r.u32(pos + 4);
        if (!r.has(pos + 8, length))
            return 1;
        if (r.matches(pos, "EXIF"sv))
            return orientationOfExifBlock(r, pos + 8, length);
        pos += 8 + std::int64_t(length) + (length & 1);
    }
    return 1;
}

} // namespace

int exifOrientation(const QByteArray& bytes)
{
    if (sniff::isJpeg(bytes))
        return jpegOrientation(bytes);
    if (sniff::isPng(bytes))
        return pngOrientation(ByteReader(bytes, false));
    if (sniff::isWebp(bytes))
        return webpOrientation(ByteReader(bytes, true));
    return probeTiff(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())).orientation;
}

} // namespace quilra
