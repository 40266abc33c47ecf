#pragma once

#include "platform/bytes/tiff_ifd.h"
#include "platform/exif/exif_source.h"
#include "platform/exif/exif_tag_map.h"

#include <QByteArray>

namespace quilra {

// The platform's EXIF tag parser. Reads JPEG, TIFF and TIFF-like RAW (ORF, RW2, NEF, CR2,
// DNG, ...), PNG, WebP, HEIF and AVIF files into a tag map keyed "Image Make",
// "EXIF FNumber", "GPS GPSLatitude", "MakerNote TotalShutterReleases", ... with printable
// texts. Malformed input never throws: it yields the tags that could be read (often none).
// Only read errors of a file-backed source (FileError) pass through.
class ExifParser {
public:
    static ExifTagMap parse(const QByteArray& bytes);
    static ExifTagMap parse(ExifSource& source);
    // The tags of a TIFF structure that starts at offset 0 of `tiff`.
    static ExifTagMap parseTiff(ExifSource& tiff);

    static constexpr int maxChainedIfds = tiff::maxChainedIfds;
};

} // namespace quilra
