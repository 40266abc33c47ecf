/*
 * Decides whether a TIFF-structured buffer is a camera RAW file by checking for markers after the
 * 8-byte header, then walking every entry of the first IFD and setting cameraRaw on any tag or
 * inline value that marks RAW, while recording the orientation tag. If the header or first IFD
 * cannot be read, the probe keeps its defaults with valid false, though the header marker check
 * may already have set cameraRaw.
 */
#include "platform/codec/probe_tiff.h"

#include "platform/bytes/tiff_ifd.h"

namespace quilra {

namespace {

using namespace std::string_view_literals;

constexpr std::uint16_t tNewSubfileType = 254;
constexpr std::uint16_t tCompression = 259;
constexpr std::uint16_t tPhotometric = 262;
constexpr std::uint16_t tOrientation = 274;
constexpr std::uint16_t tDngVersion = 50706;
constexpr std::uint16_t tDngPrivateData = 50740;

// Only the listed compression codes count; an entry without an inline value reads as 0 and never
// matches.
bool isCameraCompression(std::uint32_t c)
{
    switch (c) {
    case 32767: case 32769: case 32770: case 32867: case 34713: case 65000: case 65535:
        return true;
    default:
        return false;
    }
}

} // namespace

TiffProbe probeTiff(const std::uint8_t* data, std::size_t size)
{
    TiffProbe probe;
    const ByteReader bytes(data, size);
    // Buffers under 8 bytes skip header parsing and give the default probe.
    const auto header = size >= 8 ? tiff::readHeader(bytes) : std::nullopt;
    if (!header)
        return probe;
    // Canon CR2 and Phase One IIQ mark themselves right after the header.
    if (bytes.matches(8, "CR"sv) || bytes.matches(8, "IIII"sv))
        probe.cameraRaw = true;
    // Entries are read in the byte order the header names.
    const auto ifd = tiff::Ifd::at(bytes.inOrder(header->little), header->firstIfd);
    if (!ifd || !ifd->complete())
        return probe;
    probe.valid = true;
    for (std::uint32_t i = 0; i < ifd->count(); ++i) {
        const tiff::Entry e = *ifd->entry(i);
        // An entry with no inline unsigned value counts as 0, so it sets no flag.
        const std::uint32_t value = e.inlineUnsigned().value_or(0);
        switch (e.tag) {
        case tNewSubfileType:
            if (value & 1) // the first image is a reduced-resolution preview
                probe.cameraRaw = true;
            break;
        case tCompression:
            if (isCameraCompression(value))
                probe.cameraRaw = true;
            break;
        case tPhotometric:
            if (value == 32803 || value == 34892) // colour filter array, linear raw
                probe.cameraRaw = true;
            break;
        case tOrientation:
            // A later orientation entry overrides an earlier one; a value of 9 or 0 gives
            // statesOrientation false and orientation 1.
            probe.statesOrientation = value >= 1 && value <= 8;
            probe.orientation = probe.statesOrientation ? int(value) : 1;
            break;
        case tDngVersion:
        case tDngPrivateData:
            probe.cameraRaw = true;
            break;
        default:
            break;
        }
    }
    return probe;
}

} // namespace quilra
