/*
 * Finds the EXIF orientation a file states by sniffing its container: JPEG reads its EXIF segment,
 * PNG its eXIf chunk, WebP its EXIF chunk, and any other bytes are probed as a TIFF from the first
 * byte. Every path ends in probeTiff, and only a tag the probe reports as stated yields a value;
 * exifOrientation turns no value into 1.
 */
#include "platform/codec/orientation.h"

#include "platform/bytes/byte_reader.h"
#include "platform/bytes/chunk_walk.h"
#include "platform/bytes/format_sniff.h"
#include "platform/bytes/jpeg_exif_segment.h"
#include "platform/codec/probe_tiff.h"

namespace quilra {

namespace {

using namespace std::string_view_literals;

std::optional<int> stated(const TiffProbe& probe)
{
    // The probe's orientation is passed on only when it reports the tag as present.
    return probe.statesOrientation ? std::optional<int>(probe.orientation) : std::nullopt;
}

// The TIFF inside an EXIF block, with or without its "Exif\0\0" prefix.
std::optional<int> orientationOfExifBlock(const ByteReader& bytes, std::int64_t at, std::int64_t length)
{
    // The prefix is dropped only when the block is long enough to hold it; a shorter block is
    // probed as a bare TIFF.
    if (length >= 6 && bytes.matches(at, "Exif\0\0"sv)) {
        at += 6;
        length -= 6;
    }
    return stated(probeTiff(bytes.data() + at, std::size_t(length)));
}

std::optional<int> jpegOrientation(const QByteArray& bytes)
{
    const auto segment = findJpegExifSegment(bytes);
    // A missing segment, or one not complete within the bytes, gives no orientation rather than a
    // probe of partial data.
    if (!segment || !segment->completeIn(bytes.size()))
        return std::nullopt;
    return stated(probeTiff(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + segment->tiffOffset,
                            std::size_t(segment->tiffLength)));
}

std::optional<int> pngOrientation(const ByteReader& r)
{
    std::optional<int> found;
    // The walk stops at the first eXIf chunk, whose result stands whether or not it states an
    // orientation, or at IEND, so chunks after the end are never examined.
    forEachPngChunk(r, [&](const ByteChunk& c) {
        if (r.matches(c.at + 4, "eXIf"sv)) {
            found = orientationOfExifBlock(r, c.body, c.length);
            return false;
        }
        return !r.matches(c.at + 4, "IEND"sv);
    });
    return found;
}

std::optional<int> webpOrientation(const ByteReader& r)
{
    std::optional<int> found;
    // Only the first EXIF chunk counts; its result stands even when it states no orientation.
    forEachRiffChunk(r, [&](const ByteChunk& c) {
        if (!r.matches(c.at, "EXIF"sv))
            return true;
        found = orientationOfExifBlock(r, c.body, c.length);
        return false;
    });
    return found;
}

} // namespace

std::optional<int> statedExifOrientation(const QByteArray& bytes)
{
    if (sniff::isJpeg(bytes))
        return jpegOrientation(bytes);
    if (sniff::isPng(bytes))
        return pngOrientation(ByteReader(bytes, false));
    if (sniff::isWebp(bytes))
        return webpOrientation(ByteReader(bytes, true));
    // Bytes that are not JPEG, PNG or WebP, TIFF files among them, are probed as a TIFF starting
    // at offset 0.
    return stated(probeTiff(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

int exifOrientation(const QByteArray& bytes)
{
    // A file stating no orientation counts as upright, 1.
    return statedExifOrientation(bytes).value_or(1);
}

} // namespace quilra
