/*
 * Turns bytes into a tag map in three stages: find the TIFF structure inside its container, read
 * the TIFF header and byte order, then walk the IFDs with one IfdWalker that fills the shared map.
 * The chain of IFDs is dumped first, then the EXIF sub-IFD reached through "Image ExifOffset", and
 * the recorded maker note last, so maker-note decoding runs after every earlier tag is already in
 * the map.
 */
#include "platform/exif/exif_parser.h"

#include "platform/exif/exif_containers.h"
#include "platform/exif/exif_ifd_walker.h"
#include "platform/exif/exif_maker_notes.h"

#include <set>

namespace quilra {

using namespace exif;

ExifTagMap ExifParser::parse(const QByteArray& bytes)
{
    BufferExifSource source(bytes);
    return parse(source);
}

ExifTagMap ExifParser::parse(ExifSource& source)
{
    const auto location = locateTiff(source);
    if (!location)
        return {};
    // Bytes that the container scatters arrive gathered and are parsed from a buffer; otherwise a
    // window makes the TIFF start look like offset 0.
    if (location->gathered) {
        BufferExifSource gathered(*location->gathered);
        return parseTiff(gathered);
    }
    WindowExifSource window(source, location->offset, location->length);
    return parseTiff(window);
}

ExifTagMap ExifParser::parseTiff(ExifSource& tiff)
{
    ExifTagMap map;
    const QByteArray head = tiff.readUpTo(0, 8);
    if (head.size() < 8 || !isTiffHeader(head))
        return map;
    // 'I' marks little-endian ("II"); any other header that passed isTiffHeader is read
    // big-endian.
    const TiffBlock block{&tiff, 0, head[0] == 'I'};
    IfdWalker walker(map);

    // IFD0, IFD1, ... along the chain of next-IFD offsets, each at most once.
    std::vector<std::int64_t> chain;
    std::set<std::int64_t> seen;
    // The walk stops at a zero offset, after maxChainedIfds IFDs, or at an offset already seen, so
    // a chain that points back on itself cannot loop.
    for (std::int64_t at = *block.u32(4); at != 0 && int(chain.size()) < maxChainedIfds && seen.insert(at).second;) {
        chain.push_back(at);
        const auto entries = block.u16(at);
        // The next offset follows the 2-byte count and the 12-byte entries: an IFD at 8 with 3
        // entries has it at 8 + 2 + 36 = 46; an unreadable count or offset ends the chain.
        const auto next = entries ? block.u32(at + 2 + 12 * std::int64_t(*entries)) : std::nullopt;
        at = next.value_or(0);
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const QString group = i == 0 ? QStringLiteral("Image") : i == 1 ? QStringLiteral("Thumbnail") : QStringLiteral("IFD %1").arg(i);
        walker.dumpIfd(block, chain[i], group, exifTags);
    }
    if (const ExifTag* exifOffset = map.find(QStringLiteral("Image ExifOffset"))) {
        if (const auto at = exifOffset->integer(0); at && *at > 0)
            walker.dumpIfd(block, *at, QStringLiteral("EXIF"), exifTags);
    }
    // Decoding needs a recorded location, the MakerNote tag still present in the map, and a walker
    // that is not exhausted.
    if (walker.makerNote() && map.contains(QStringLiteral("EXIF MakerNote")) && !walker.exhausted())
        decodeMakerNote(walker, map, block, *walker.makerNote());
    return map;
}

} // namespace quilra
