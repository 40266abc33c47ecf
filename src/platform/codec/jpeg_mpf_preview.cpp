/*
 * Finds the smallest suitable reduced copy of a JPEG's main image through its Multi-Picture Format
 * index, reading only segment headers, the EXIF orientation and the index. walkSegments steps
 * through the markers before the image data, and frameOf/frameAt read a frame header's size and
 * component count. mpfImages parses the TIFF-structured MP index into entries, and
 * findJpegMpfPreview filters them by type, bounds, shape and width before reading the chosen
 * stream.
 */
#include "platform/codec/jpeg_mpf_preview.h"

#include "platform/bytes/byte_reader.h"
#include "platform/codec/orientation.h"
#include "platform/codec/probe_tiff.h"

#include <cmath>
#include <vector>

namespace quilra {

namespace {

// A header with more segments than this makes walkSegments report failure rather than loop on.
constexpr int maxSegments = 1000;
// MP index entries beyond this count are ignored.
constexpr std::uint32_t maxMpfImages = 32;

struct Segment {
    std::int64_t at = 0;     // of the marker
    std::uint8_t marker = 0;
    std::int64_t length = 0; // as declared, with its own two length bytes
};

bool isFrameMarker(std::uint8_t m)
{
    // Start-of-frame markers C0–CF, leaving out C4 (DHT), C8 and CC (DAC), which share that range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Calls `visit` for each header segment of the JPEG at `start` until it returns false or the
// image data begins. False when the stream is not a JPEG or its headers are cut short.
template <typename Visit>
bool walkSegments(ByteSource& source, std::int64_t start, Visit visit)
{
    const QByteArray soi = source.readUpTo(start, 2);
    if (soi.size() < 2 || std::uint8_t(soi[0]) != 0xFF || std::uint8_t(soi[1]) != 0xD8)
        return false;
    std::int64_t p = start + 2;
    for (int n = 0; n < maxSegments; ++n) {
        const QByteArray h = source.readUpTo(p, 4);
        if (h.size() < 2 || std::uint8_t(h[0]) != 0xFF)
            return false;
        const std::uint8_t marker = std::uint8_t(h[1]);
        // A run of 0xFF fill bytes before a marker; stepping one byte at a time reaches the real
        // marker.
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        // Start of scan or end of image ends the headers successfully.
        if (marker == 0xDA || marker == 0xD9)
            return true;
        // Restart markers and TEM stand alone, with no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            p += 2;
            continue;
        }
        if (h.size() < 4)
            return false;
        const std::int64_t length = std::int64_t(std::uint8_t(h[2])) << 8 | std::uint8_t(h[3]);
        // The length counts its own two bytes, so less than 2 is malformed, and the whole segment
        // must lie inside the source.
        if (length < 2 || !source.contains(p + 2, length))
            return false;
        // A visitor that stops the walk still counts as a successful walk.
        if (!visit(Segment{p, marker, length}))
            return true;
        p += 2 + length;
    }
    return false;
}

struct Frame {
    QSize size;
    int components = 0;
};

std::optional<Frame> frameOf(ByteSource& source, const Segment& s)
{
    // Skips the marker and length; the six bytes are precision, big-endian height and width, then
    // the component count.
    const QByteArray f = source.readUpTo(s.at + 4, 6);
    if (f.size() < 6)
        return std::nullopt;
    const int height = std::uint8_t(f[1]) << 8 | std::uint8_t(f[2]);
    const int width = std::uint8_t(f[3]) << 8 | std::uint8_t(f[4]);
    // A height of 0, which leaves the size to a later DNL segment, is not accepted.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Frame{QSize(width, height), std::uint8_t(f[5])};
}

std::optional<Frame> frameAt(ByteSource& source, std::int64_t start)
{
    std::optional<Frame> frame;
    walkSegments(source, start, [&](const Segment& s) {
        if (!isFrameMarker(s.marker))
            return true;
        frame = frameOf(source, s);
        return false;
    });
    return frame;
}

// MP type codes (the low 24 bits of an entry's attribute) of the reduced copies of the main
// image. Others are other pictures: gain maps (undefined), disparity and multi-angle views,
// panorama frames.
constexpr std::uint32_t largeThumbnailVga = 0x010001;
constexpr std::uint32_t largeThumbnailFullHd = 0x010002;

struct MpfImage {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0; // from the MPF header; 0 for the main image
};

// The MP entries of an MPF block (the TIFF structure after "MPF\0").
std::vector<MpfImage> mpfImages(const QByteArray& b)
{
    bool little;
    if (b.startsWith("II*\0"))
        little = true;
    else if (b.startsWith(QByteArrayView("MM\0*", 4)))
        little = false;
    else
        return {};
    const ByteReader r(b, little);
    // value_or(0) makes a missing IFD offset fail the `ifd < 8` check, since the TIFF header
    // itself takes the first 8 bytes.
    const std::int64_t ifd = r.u32(4).value_or(0);
    const std::optional<std::uint16_t> count = r.u16(ifd);
    if (ifd < 8 || !count || !r.has(ifd + 2, std::int64_t(*count) * 12))
        return {};
    for (int i = 0; i < *count; ++i) {
        const std::int64_t e = ifd + 2 + std::int64_t(i) * 12;
        // Only the MP Entry tag (0xB002) stored as UNDEFINED (7) is used; its count is a byte
        // length.
        if (*r.u16(e) != 0xB002 || *r.u16(e + 2) != 7)
            continue;
        const std::uint32_t length = *r.u32(e + 4);
        // A value of 4 bytes or fewer sits in the entry itself rather than at an offset.
        const std::int64_t at = length > 4 ? std::int64_t(*r.u32(e + 8)) : e + 8;
        // Each MP entry is 16 bytes, so a length of 48 gives 3 images.
        const std::uint32_t images = std::min(length / 16, maxMpfImages);
        if (!r.has(at, std::int64_t(images) * 16))
            return {};
        std::vector<MpfImage> out;
        for (std::uint32_t k = 0; k < images; ++k)
            out.push_back({*r.u32(at + k * 16) & 0xFFFFFF, *r.u32(at + k * 16 + 4), *r.u32(at + k * 16 + 8)});
        return out;
    }
    return {};
}

bool sameAspect(QSize a, QSize b)
{
    const double ra = double(a.width()) / a.height();
    const double rb = double(b.width()) / b.height();
    // The tolerance is relative to b: 4000×3000 and 1920×1440 both give 1.333 and match, while
    // 1920×1080 gives 1.778 and does not.
    return std::abs(ra - rb) <= 0.01 * rb;
}

} // namespace

std::optional<QSize> jpegFrameSize(ByteSource& source, std::int64_t start)
{
    const std::optional<Frame> frame = frameAt(source, start);
    return frame ? std::optional<QSize>(frame->size) : std::nullopt;
}

std::optional<JpegMpfPreview> findJpegMpfPreview(ByteSource& source, int minWidth)
{
    std::optional<QSize> mainSize;
    int orientation = 1;
    std::int64_t mpfBase = -1;
    QByteArray mpf;
    const bool walked = walkSegments(source, 0, [&](const Segment& s) {
        // Only an EXIF segment seen while the orientation is still 1 is read, so the first non-1
        // orientation stays.
        if (s.marker == 0xE1 && orientation == 1 && s.length > 8) {
            const QByteArray exif = source.readUpTo(s.at + 4, s.length - 2);
            if (exif.startsWith(QByteArrayView("Exif\0\0", 6)))
                orientation = probeTiff(reinterpret_cast<const std::uint8_t*>(exif.constData()) + 6,
                                        std::size_t(exif.size() - 6))
                                  .orientation;
        } else if (s.marker == 0xE2 && mpfBase < 0 && s.length > 6
                   && source.readUpTo(s.at + 4, 4) == QByteArrayView("MPF\0", 4)) {
            // Past the marker, the length and "MPF\0" lies the TIFF header from which MP offsets
            // count.
            mpfBase = s.at + 8;
            // The segment's length minus its two length bytes and the four identifier bytes.
            mpf = source.readUpTo(mpfBase, s.length - 6);
        } else if (isFrameMarker(s.marker)) {
            if (const std::optional<Frame> frame = frameOf(source, s))
                mainSize = frame->size;
            // Segments after the main frame header are not looked at.
            return false;
        }
        return true;
    });
    if (!walked || !mainSize || mpfBase < 0)
        return std::nullopt;

    const bool swaps = orientationSwapsAxes(orientation);
    std::optional<JpegMpfPreview> best;
    std::int64_t bestOffset = 0, bestLength = 0;
    for (const MpfImage& image : mpfImages(mpf)) {
        if (image.offset == 0 || image.size < 4 || image.size > maxMpfPreviewBytes
            || (image.type != largeThumbnailVga && image.type != largeThumbnailFullHd))
            continue;
        const std::int64_t at = mpfBase + image.offset;
        // A preview cut short (the file ends inside it) is not used.
        if (!source.contains(at, image.size))
            continue;
        const std::optional<Frame> frame = frameAt(source, at);
        if (!frame || frame->components != 3 || !sameAspect(frame->size, *mainSize))
            continue;
        const QSize stored = frame->size;
        const int uprightWidth = swaps ? stored.height() : stored.width();
        // The narrowest stored width wins. With minWidth 1000 and an orientation that swaps axes,
        // a 1920×1440 copy (upright width 1440) is kept and a 640×480 one (480) is skipped.
        if (uprightWidth < minWidth || (best && stored.width() >= best->storedSize.width()))
            continue;
        best = JpegMpfPreview{{}, stored, orientation};
        bestOffset = at;
        bestLength = image.size;
    }
    if (!best)
        return std::nullopt;
    best->jpeg = source.readUpTo(bestOffset, bestLength);
    // A short read of the chosen stream gives no preview.
    if (best->jpeg.size() != bestLength)
        return std::nullopt;
    return best;
}

} // namespace quilra
