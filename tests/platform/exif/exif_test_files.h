#pragma once

// Small EXIF-carrying files for the parser tests, built in memory.

#include "support/tiff_builder.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace quilra::test {

// IFD0 (Make, Model, EXIF, GPS) with an EXIF IFD of common exposure tags.
QByteArray sampleTiff(ByteOrder order, QByteArray magic = {});

QByteArray pngWithExif(const QByteArray& tiff, bool exifPrefix = false);
QByteArray webpWithExif(const QByteArray& tiff, bool exifPrefix);

struct HeifLayout {
    int ilocVersion = 0;      // 0, 1 or 2
    bool inIdat = false;      // construction method 1 (needs version 1 or 2)
    bool twoExtents = false;  // the item split in two pieces
    QByteArray brand = "heic";
};
QByteArray heifWithExif(const QByteArray& tiff, const HeifLayout& layout);

// An IFD written at offset `at` of a block whose offsets count from the block's start;
// values longer than four bytes follow the IFD.
struct RawEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    QByteArray value; // in the block's byte order
};
QByteArray ifdAt(const std::vector<RawEntry>& entries, std::uint32_t at, ByteOrder order);

} // namespace quilra::test
