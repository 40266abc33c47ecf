#pragma once

// Walks TIFF IFDs into a tag map. Every offset is checked against the source with 64-bit
// arithmetic and the total work per file is bounded.

#include "platform/bytes/tiff_ifd.h"
#include "platform/exif/exif_source.h"
#include "platform/exif/exif_tag_map.h"
#include "platform/exif/exif_tag_tables.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace quilra::exif {

// A TIFF structure inside a source: offsets in it count from `base`.
struct TiffBlock {
    ExifSource* source = nullptr;
    std::int64_t base = 0;
    bool little = true;

    std::optional<std::uint16_t> u16(std::int64_t offset) const;
    std::optional<std::uint32_t> u32(std::int64_t offset) const;
    QByteArray bytes(std::int64_t offset, std::int64_t length) const; // fewer at the end
};

// Where the last maker note of the EXIF IFD lies, for the maker-note decoders.
struct MakerNoteLocation {
    std::int64_t offset = 0; // from the block's base
    std::uint32_t count = 0;
};

class IfdWalker {
public:
    explicit IfdWalker(ExifTagMap& map) : _map(map) {}

    // Adds the tags of the IFD at `offset` under `group`, named by `table`. Each IFD is
    // read at most once per group.
    void dumpIfd(const TiffBlock& block, std::int64_t offset, const QString& group, const TagTable& table);

    const std::optional<MakerNoteLocation>& makerNote() const { return _makerNote; }
    bool exhausted() const { return _exhausted; }

    // Limits of one file's walk.
    static constexpr int maxEntries = tiff::maxEntriesPerFile;
    static constexpr std::int64_t maxTextBytes = tiff::maxTextBytes;
    static constexpr std::int64_t maxTotalBytes = tiff::maxTotalBytes;
    static constexpr std::uint32_t maxListedValues = tiff::maxListedValues; // larger arrays print as "[]"

private:
    void processEntry(const TiffBlock& block, std::int64_t entry, const QString& group, const TagTable& table);
    bool spend(std::int64_t bytes);

    ExifTagMap& _map;
    std::set<std::pair<std::int64_t, QString>> _visited;
    std::optional<MakerNoteLocation> _makerNote;
    int _entries = 0;
    std::int64_t _bytes = 0;
    bool _exhausted = false;
};

std::uint32_t fieldTypeSize(std::uint16_t type);

} // namespace quilra::exif
