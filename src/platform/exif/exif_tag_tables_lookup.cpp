/*
 * Looks up tag definitions by id and value names by value. Tag and array tables are
 * binary-searched with lower_bound, which relies on their definitions being sorted by id or index;
 * value-name lists are scanned in order, so the first entry that matches wins.
 */
#include "platform/exif/exif_tag_tables.h"

#include <algorithm>

namespace quilra::exif {

namespace {

// A value with no entry, or an empty list, gives null.
const char* nameIn(const ValueName* names, std::uint16_t count, std::int64_t value)
{
    for (std::uint16_t i = 0; i < count; ++i) {
        if (names[i].value == value)
            return names[i].name;
    }
    return nullptr;
}

} // namespace

const char* TagDef::nameOf(std::int64_t value) const
{
    return nameIn(names, nameCount, value);
}

const TagDef* TagTable::find(std::uint16_t id) const
{
    const TagDef* end = defs + count;
    const TagDef* it = std::lower_bound(defs, end, id, [](const TagDef& d, std::uint16_t v) { return d.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

const char* ArrayTagDef::nameOf(std::int64_t value) const
{
    return nameIn(names, nameCount, value);
}

const ArrayTagDef* ArrayTable::find(std::uint16_t index) const
{
    const ArrayTagDef* end = defs + count;
    const ArrayTagDef* it = std::lower_bound(defs, end, index, [](const ArrayTagDef& d, std::uint16_t v) { return d.index < v; });
    return it != end && it->index == index ? it : nullptr;
}

} // namespace quilra::exif
