/*
 * Decodes TIFF IFD entries into ExifTag values in the tag map, recursing into GPS and
 * interoperability sub-IFDs. dumpIfd checks the visit set and the entry cap, then hands each
 * 12-byte entry to processEntry. processEntry reads a string or numeric array at the entry's value
 * offset, applies the tag table's print format, and charges the work to a byte budget shared
 * across the file. Once the entry cap or the budget is passed, the walker stays exhausted and
 * later calls return at once. The maker note found in the EXIF group is remembered for the
 * maker-note decoders.
 */
#include "platform/exif/exif_ifd_walker.h"

#include "platform/exif/exif_printable.h"

#include <cstring>

namespace quilra::exif {

namespace {

// Builds an unsigned value from `size` bytes, starting at the low end for little-endian and the
// high end otherwise. Example: bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
std::uint64_t decode(const char* p, int size, bool little)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(p[little ? i : size - 1 - i]);
        v |= byte << (8 * i);
    }
    return v;
}

// Flipping the sign bit and then subtracting it extends a value of `size` bytes to 64 bits.
// Example: 0xFF with size 1 gives (0xFF^0x80)-0x80 = 0x7F-0x80 = -1.
std::int64_t signExtend(std::uint64_t v, int size)
{
    const int bits = 8 * size;
    if (bits >= 64)
        return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

// Maps TIFF field types to values. Unsigned shorts, longs and IFD offsets (13) become integers,
// rationals become numerator/denominator pairs, signed types are sign-extended, and types 11 and
// 12 are read as IEEE float and double. The caller must supply fieldTypeSize(type) readable bytes
// at p.
ExifValue decodeValue(const char* p, std::uint16_t type, bool little)
{
    switch (type) {
    case 3: return std::int64_t(decode(p, 2, little));
    case 4: case 13: return std::int64_t(decode(p, 4, little));
    case 5: return ExifRational{std::int64_t(decode(p, 4, little)), std::int64_t(decode(p + 4, 4, little))};
    case 6: return signExtend(decode(p, 1, little), 1);
    case 8: return signExtend(decode(p, 2, little), 2);
    case 9: return signExtend(decode(p, 4, little), 4);
    case 10: return ExifRational{signExtend(decode(p, 4, little), 4), signExtend(decode(p + 4, 4, little), 4)};
    case 11: {
        const std::uint32_t bits = std::uint32_t(decode(p, 4, little));
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    case 12: {
        const std::uint64_t bits = decode(p, 8, little);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default: return std::int64_t(decode(p, 1, little)); // 1 byte, 7 undefined
    }
}

QString tagName(const TagDef* def, std::uint16_t id)
{
    if (def)
        return QString::fromUtf8(def->name);
    // Unknown tags are named by their id in four uppercase hex digits; for example, id 0x1a gives
    // "Tag 0x001A".
    return QStringLiteral("Tag 0x") + QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::uint32_t fieldTypeSize(std::uint16_t type)
{
    return tiff::fieldTypeSize(type);
}

std::optional<std::uint16_t> TiffBlock::u16(std::int64_t offset) const
{
    std::uint8_t b[2];
    // Negative offsets are refused before base is added, and a failed read gives nullopt.
    if (offset < 0 || !source->read(base + offset, 2, reinterpret_cast<char*>(b)))
        return std::nullopt;
    return ByteReader(b, 2, little).u16(0);
}

std::optional<std::uint32_t> TiffBlock::u32(std::int64_t offset) const
{
    std::uint8_t b[4];
    if (offset < 0 || !source->read(base + offset, 4, reinterpret_cast<char*>(b)))
        return std::nullopt;
    return ByteReader(b, 4, little).u32(0);
}

QByteArray TiffBlock::bytes(std::int64_t offset, std::int64_t length) const
{
    if (offset < 0)
        return {};
    return source->readUpTo(base + offset, length);
}

bool IfdWalker::spend(std::int64_t bytes)
{
    // Spending adds up over the whole file, and once exhausted the walker stays exhausted.
    _bytes += bytes;
    if (_bytes > maxTotalBytes)
        _exhausted = true;
    return !_exhausted;
}

void IfdWalker::dumpIfd(const TiffBlock& block, std::int64_t offset, const QString& group, const TagTable& table)
{
    if (_exhausted || offset < 0)
        return;
    // The pair of absolute offset and group stops loops and repeats, but the same IFD can still be
    // read under a different group.
    if (!_visited.emplace(block.base + offset, group).second)
        return;
    const auto entries = block.u16(offset);
    if (!entries)
        return;
    for (int i = 0; i < *entries && !_exhausted; ++i) {
        if (++_entries > maxEntries) {
            _exhausted = true;
            return;
        }
        // Entries are 12 bytes each after the 2-byte count. Example: entry 3 of an IFD at 100
        // starts at 100+2+36 = 138.
        const std::int64_t entry = offset + 2 + 12 * std::int64_t(i);
        // A truncated entry ends the whole IFD, not just that entry.
        if (!block.source->contains(block.base + entry, 12))
            return;
        processEntry(block, entry, group, table);
    }
}

void IfdWalker::processEntry(const TiffBlock& block, std::int64_t entry, const QString& group, const TagTable& table)
{
    char head[12];
    if (!block.source->read(block.base + entry, 12, head))
        return;
    const tiff::Entry e = tiff::decodeEntry(reinterpret_cast<const std::uint8_t*>(head), block.little, entry);
    const std::uint16_t id = e.tag;
    const std::uint16_t type = e.type;
    if (type < 1 || type > 13)
        return;
    const std::uint32_t count = e.count;
    const std::uint32_t size = tiff::fieldTypeSize(type);
    const std::int64_t valueAt = e.valuesAt();

    const TagDef* def = table.find(id);
    const QString name = tagName(def, id);
    const bool isMakerNote = def && std::strcmp(def->name, "MakerNote") == 0;

    ExifTag tag;
    tag.key = group + QLatin1Char(' ') + name;
    tag.id = id;
    tag.type = type;
    tag.count = count;

    if (type == 2) {
        // Strings are capped at maxTextBytes, cut at the first NUL and decoded as UTF-8.
        QByteArray raw = block.bytes(valueAt, std::min<std::int64_t>(count, maxTextBytes));
        const qsizetype zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        if (!spend(raw.size()))
            return;
        tag.text = QString::fromUtf8(raw);
        tag.printable = tag.text;
        if (def && def->format == TagFormat::makeString)
            tag.printable = tag.text.trimmed();
    } else {
        // Large arrays are not listed; a maker note is printed from its first bytes only.
        std::uint32_t read = 0;
        // A maker note of up to 50 values is read whole and a longer one only its first 21. Other
        // arrays are read only when they hold fewer than maxListedValues values.
        if (isMakerNote)
            read = count <= 50 ? count : 21;
        else if (count < maxListedValues)
            read = count;
        if (read > 0) {
            QByteArray raw = block.bytes(valueAt, std::int64_t(read) * size);
            if (!isMakerNote && raw.size() < std::int64_t(read) * size)
                return; // the values lie outside the data
            // A short maker-note read keeps whatever whole values arrived.
            read = std::uint32_t(raw.size() / size);
            // Each decoded value is charged 24 bytes against the budget.
            if (!spend(std::int64_t(read) * 24))
                return;
            tag.values.reserve(read);
            for (std::uint32_t k = 0; k < read; ++k)
                tag.values.push_back(decodeValue(raw.constData() + std::int64_t(k) * size, type, block.little));
        }
        tag.printable = printValues(tag.values, count);
        if (def) {
            switch (def->format) {
            // Each value is replaced by its name from the table, falling back to its plain print
            // when it has no name or is not an integer.
            case TagFormat::names: {
                QString out;
                for (std::size_t k = 0; k < tag.values.size(); ++k) {
                    const auto n = tag.integer(k);
                    const char* text = n ? def->nameOf(*n) : nullptr;
                    out += text ? QString::fromUtf8(text) : printValue(tag.values[k]);
                }
                tag.printable = out;
                break;
            }
            case TagFormat::makeString: tag.printable = makeString(tag.values); break;
            case TagFormat::makeStringUserComment: tag.printable = makeStringUserComment(tag.values); break;
            case TagFormat::nikonEvBias: tag.printable = nikonEvBias(tag.values); break;
            case TagFormat::olympusSpecialMode: tag.printable = olympusSpecialMode(tag.values); break;
            case TagFormat::subIfdGps:
            case TagFormat::subIfdInterop:
                // The first value is the sub-IFD's offset within the same block; the recursion
                // shares the visit set and the budgets.
                if (const auto at = tag.integer(0)) {
                    const bool gps = def->format == TagFormat::subIfdGps;
                    dumpIfd(block, *at, gps ? QStringLiteral("GPS") : QStringLiteral("Interoperability"), gps ? gpsTags : interopTags);
                }
                break;
            case TagFormat::plain: break;
            }
        }
    }
    // The key and the printed text are charged too, and a budget used up inside a sub-IFD drops
    // this tag.
    if (_exhausted || !spend(tag.key.size() + tag.printable.size()))
        return;
    // Only a maker note in the EXIF group is recorded, so a MakerNote tag read under another group
    // does not replace it.
    if (isMakerNote && group == QLatin1String("EXIF"))
        _makerNote = MakerNoteLocation{valueAt, count};
    _map.set(std::move(tag));
}

} // namespace quilra::exif
