#pragma once

// The pieces every TIFF reader shares: the header, the 12-byte IFD entries, the IFDs
// themselves, and the limits that keep a walk over a crafted file short.

#include "platform/bytes/byte_reader.h"

#include <cstdint>
#include <optional>

namespace quilra::tiff {

// Limits of walks over IFDs. Crafted files link IFDs in cycles and claim huge counts;
// no real camera file comes near these.
inline constexpr int maxDepth = 7;                   // IFDs below others: depths 0..6
inline constexpr std::uint32_t maxEntriesPerIfd = 512;
inline constexpr int maxChainedIfds = 64;            // IFD0, IFD1, … along next offsets
inline constexpr int maxIfdsPerWalk = 256;           // every IFD one preview search visits
inline constexpr int maxIfdVisits = 4096;            // one tag search through maker notes
inline constexpr std::uint32_t maxSubIfds = 8;       // of one SubIFDs list
inline constexpr std::uint32_t maxOffsetValues = 64; // of one strip offsets list
// The tag dump of one file.
inline constexpr int maxEntriesPerFile = 16384;
inline constexpr std::int64_t maxTextBytes = 1 << 20;   // one text tag
inline constexpr std::int64_t maxTotalBytes = 16 << 20; // everything printed
inline constexpr std::uint32_t maxListedValues = 1000;  // larger arrays are not listed

// Bytes of one value of a field type (1 for unknown types).
std::uint32_t fieldTypeSize(std::uint16_t type);

struct Header {
    bool little = true;
    std::uint32_t firstIfd = 0;
};

// A standard header ("II*\0" or "MM\0*") and the offset of the first IFD.
std::optional<Header> readHeader(const ByteReader& bytes);

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t field = 0; // the last four bytes as one value in the file's byte order
    std::int64_t at = 0;     // of the entry
    bool little = true;

    std::uint64_t byteLength() const { return std::uint64_t(fieldTypeSize(type)) * count; }
    // Where the values lie: in the entry itself when they fit in four bytes.
    std::int64_t valuesAt() const { return byteLength() > 4 ? std::int64_t(field) : at + 8; }
    // The first SHORT of the field, as it stands in the entry.
    std::uint16_t fieldShort() const { return little ? std::uint16_t(field & 0xFFFF) : std::uint16_t(field >> 16); }
    // A single SHORT or LONG standing in the entry; nothing for other types.
    std::optional<std::uint32_t> inlineUnsigned() const
    {
        if (type == 3)
            return fieldShort();
        if (type == 4)
            return field;
        return std::nullopt;
    }
};

// Decodes the 12 bytes of an entry found at `at`.
Entry decodeEntry(const std::uint8_t* twelve, bool little, std::int64_t at);

// An IFD of a buffer: its entry count is readable, its entries may not all be.
class Ifd {
public:
    static std::optional<Ifd> at(const ByteReader& bytes, std::int64_t offset);

    std::int64_t offset() const { return _offset; }
    std::uint16_t count() const { return _count; }
    // True when all entries lie inside the buffer.
    bool complete() const { return _bytes.has(_offset + 2, 12 * std::int64_t(_count)); }
    std::optional<Entry> entry(std::uint32_t index) const;
    // The offset of the next IFD (0 for none) when its field lies inside the buffer.
    std::optional<std::uint32_t> next() const { return _bytes.u32(_offset + 2 + 12 * std::int64_t(_count)); }

private:
    Ifd(const ByteReader& bytes, std::int64_t offset, std::uint16_t count) : _bytes(bytes), _offset(offset), _count(count) {}

    ByteReader _bytes;
    std::int64_t _offset = 0;
    std::uint16_t _count = 0;
};

} // namespace quilra::tiff
