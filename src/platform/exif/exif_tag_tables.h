#pragma once

// Tag names and value names of the IFDs and maker notes the parser knows.

#include <cstddef>
#include <cstdint>

namespace quilra::exif {

// How a tag's values become its printable text.
enum class TagFormat : std::uint8_t {
    plain,                 // the values themselves
    names,                 // each value replaced by its name, names run together
    makeString,            // bytes read as Latin-1 text, non-printing bytes dropped
    makeStringUserComment, // the same after an 8-byte character-code prefix
    nikonEvBias,           // four bytes: steps, 1, step size, 0
    olympusSpecialMode,    // three numbers: mode, sequence, direction
    subIfdGps,             // offset of the GPS IFD
    subIfdInterop,         // offset of the Interoperability IFD
};

struct ValueName {
    std::int64_t value;
    const char* name;
};

struct TagDef {
    std::uint16_t id;
    const char* name;
    TagFormat format;
    const ValueName* names;
    std::uint16_t nameCount;

    // The name of a value, or null.
    const char* nameOf(std::int64_t value) const;
};

// Sorted by id.
struct TagTable {
    const TagDef* defs;
    std::size_t count;

    const TagDef* find(std::uint16_t id) const;
};

// An element of a maker-note array of shorts, by its index.
struct ArrayTagDef {
    std::uint16_t index;
    const char* name;
    const ValueName* names;
    std::uint16_t nameCount;

    const char* nameOf(std::int64_t value) const;
};

struct ArrayTable {
    const ArrayTagDef* defs;
    std::size_t count;

    const ArrayTagDef* find(std::uint16_t index) const;
};

enum class CameraInfoConversion : std::uint8_t { none, temperature, addOne, subtractOne };

// A little-endian field at a byte offset of Canon's camera-info block.
struct CameraInfoField {
    std::uint16_t offset;
    const char* name;
    std::uint8_t size;
    CameraInfoConversion conversion;
};

// The camera-info layout of the models whose name matches `pattern` (a regular expression).
struct CameraInfoModel {
    const char* pattern;
    const CameraInfoField* fields;
    std::size_t count;
};

extern const TagTable exifTags;
extern const TagTable gpsTags;
extern const TagTable interopTags;
extern const TagTable nikonTags;
extern const TagTable nikonOldTags;
extern const TagTable canonTags;
extern const TagTable olympusTags;
extern const TagTable fujifilmTags;
extern const TagTable casioTags;
extern const TagTable appleTags;

extern const ArrayTable canonCameraSettings;
extern const ArrayTable canonFocalLength;
extern const ArrayTable canonShotInfo;
extern const ArrayTable canonAfInfo2;
extern const ArrayTable canonFileInfo;

extern const CameraInfoModel canonCameraInfoModels[];
extern const std::size_t canonCameraInfoModelCount;

} // namespace quilra::exif
