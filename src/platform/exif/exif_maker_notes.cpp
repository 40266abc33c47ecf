/*
 * Decodes a camera maker note after the main IFD walk, choosing a layout from the Image Make tag
 * and the note's first 32 bytes. Each decoder builds a TiffBlock for the point its offsets count
 * from and hands it to the same IfdWalker, so the visit set and limits carry over and tags land
 * under the MakerNote group. For Canon, packed array tags are then split into one tag per element
 * and removed. The camera-info blob is split by a per-model field layout chosen by matching Image
 * Model. The walker must already have filled the map and recorded the note's location.
 */
#include "platform/exif/exif_maker_notes.h"

#include <QRegularExpression>

namespace quilra::exif {

namespace {

const QString makerGroup = QStringLiteral("MakerNote");

// II gives true (little-endian) and MM gives false (big-endian); anything else, or too few bytes,
// gives nullopt.
std::optional<bool> byteOrderAt(const QByteArray& head, int at)
{
    if (head.size() < at + 2)
        return std::nullopt;
    if (head[at] == 'I' && head[at + 1] == 'I')
        return true;
    if (head[at] == 'M' && head[at + 1] == 'M')
        return false;
    return std::nullopt;
}

void decodeNikon(IfdWalker& walker, const TiffBlock& block, const MakerNoteLocation& note, const QByteArray& head)
{
    // Version 1 notes hold an IFD 8 bytes in, with offsets counted from the outer block.
    if (head.startsWith(QByteArray("Nikon\0\1", 7))) {
        walker.dumpIfd(block, note.offset + 8, makerGroup, nikonOldTags);
        return;
    }
    if (head.startsWith(QByteArray("Nikon\0\2", 7))) {
        // "Nikon\0", version, then a TIFF header of its own whose offsets count from it.
        const auto little = byteOrderAt(head, 10);
        if (!little)
            return;
        // Example: a note at offset 500 in a block based at 12 puts the inner header at 522, so
        // inner offset 8 is source byte 530.
        TiffBlock inner{block.source, block.base + note.offset + 10, *little};
        // The inner header must carry the TIFF magic 42 after its byte order, or nothing is read.
        if (inner.u16(2) != std::optional<std::uint16_t>(42))
            return;
        if (const auto ifd = inner.u32(4))
            walker.dumpIfd(inner, *ifd, makerGroup, nikonTags);
        return;
    }
    // Notes without a Nikon header are read as a bare IFD at the note's start.
    walker.dumpIfd(block, note.offset, makerGroup, nikonTags);
}

void decodeOlympus(IfdWalker& walker, const TiffBlock& block, const MakerNoteLocation& note, const QByteArray& head)
{
    // Newer notes carry their own byte order and count offsets from the note's start.
    if (head.startsWith(QByteArray("OLYMPUS\0", 8))) {
        // Without a byte-order marker these notes fall through to the plain layout below.
        if (const auto little = byteOrderAt(head, 8)) {
            const TiffBlock inner{block.source, block.base + note.offset, *little};
            walker.dumpIfd(inner, 12, makerGroup, olympusTags);
            return;
        }
    }
    if (head.startsWith(QByteArray("OM SYSTEM\0", 10))) {
        if (const auto little = byteOrderAt(head, 12)) {
            const TiffBlock inner{block.source, block.base + note.offset, *little};
            walker.dumpIfd(inner, 16, makerGroup, olympusTags);
            return;
        }
    }
    // Plain layout: an IFD 8 bytes in, with offsets counted from the outer block.
    walker.dumpIfd(block, note.offset + 8, makerGroup, olympusTags);
}

void decodeFujifilm(IfdWalker& walker, const TiffBlock& block, const MakerNoteLocation& note, const QByteArray& head)
{
    // Always little-endian, offsets from the note's start; the IFD offset follows "FUJIFILM".
    const TiffBlock inner{block.source, block.base + note.offset, true};
    // Without the FUJIFILM header, or when its offset cannot be read, the IFD is taken as 12 bytes
    // in.
    std::int64_t ifd = 12;
    if (head.startsWith("FUJIFILM")) {
        if (const auto at = inner.u32(8))
            ifd = *at;
    }
    walker.dumpIfd(inner, ifd, makerGroup, fujifilmTags);
}

// Splits Canon array tags, found by their "Tag 0x…" keys, into one tag per element named from that
// array's table, skipping element 0. An element with a name table prints its name or Unknown; any
// other element prints its number, or nothing when it is not an integer.
void decodeCanonArrays(ExifTagMap& map)
{
    struct Array {
        const char* key;
        const ArrayTable* table;
    };
    static const Array arrays[] = {
        {"MakerNote Tag 0x0001", &canonCameraSettings}, {"MakerNote Tag 0x0002", &canonFocalLength},
        {"MakerNote Tag 0x0004", &canonShotInfo},       {"MakerNote Tag 0x0026", &canonAfInfo2},
        {"MakerNote Tag 0x0093", &canonFileInfo},
    };
    for (const Array& a : arrays) {
        const QString key = QString::fromLatin1(a.key);
        const ExifTag* found = map.find(key);
        if (!found)
            continue;
        // The tag is copied before map.set is called on the same map, so the loop does not read
        // through a pointer into the map while changing it.
        const ExifTag source = *found;
        for (std::size_t i = 1; i < source.values.size(); ++i) {
            const ArrayTagDef* def = i <= 0xFFFF ? a.table->find(std::uint16_t(i)) : nullptr;
            const auto n = source.integer(i);
            QString printable;
            if (def && def->names) {
                const char* name = n ? def->nameOf(*n) : nullptr;
                printable = QString::fromUtf8(name ? name : "Unknown");
            } else {
                printable = n ? QString::number(*n) : QString();
            }
            ExifTag tag;
            tag.key = makerGroup + QLatin1Char(' ') + QString::fromUtf8(def ? def->name : "Unknown");
            tag.printable = printable;
            tag.count = 1;
            if (n)
                tag.values.push_back(*n);
            map.set(std::move(tag));
        }
        // The packed tag is removed once it has been split.
        map.remove(key);
    }
}

void decodeCanonCameraInfo(ExifTagMap& map)
{
    const QString key = QStringLiteral("MakerNote Tag 0x000D");
    const ExifTag* found = map.find(key);
    if (!found)
        return;
    const ExifTag info = *found;
    // The raw blob is removed whether or not a layout is found.
    map.remove(key);
    const ExifTag* model = map.find(QStringLiteral("Image Model"));
    // Only byte-typed blobs (types 1 and 7) with a non-empty model are decoded.
    if (!model || model->text.isEmpty() || (info.type != 1 && info.type != 7))
        return;
    const CameraInfoModel* layout = nullptr;
    // The first model pattern that matches decides the layout.
    for (std::size_t i = 0; i < canonCameraInfoModelCount && !layout; ++i) {
        const QRegularExpression re(QString::fromLatin1(canonCameraInfoModels[i].pattern));
        if (re.match(model->text).hasMatch())
            layout = &canonCameraInfoModels[i];
    }
    if (!layout)
        return;
    for (std::size_t f = 0; f < layout->count; ++f) {
        const CameraInfoField& field = layout->fields[f];
        // Fields that run past the end of the blob are skipped.
        if (info.values.size() < std::size_t(field.offset) + field.size)
            continue;
        std::int64_t v = 0;
        // Bytes are combined little-endian. Example: bytes 0x10 0x01 at the field's offset give
        // 0x0110 = 272.
        for (int k = field.size - 1; k >= 0; --k)
            v = (v << 8) | (info.integer(field.offset + std::size_t(k)).value_or(0) & 0xFF);
        QString printable;
        switch (field.conversion) {
        // A temperature is stored 128 above its value, so a stored 150 prints as "22 C".
        case CameraInfoConversion::temperature: printable = QStringLiteral("%1 C").arg(v - 128); break;
        case CameraInfoConversion::addOne: printable = QString::number(v + 1); break;
        case CameraInfoConversion::subtractOne: printable = QString::number(v - 1); break;
        case CameraInfoConversion::none: printable = QString::number(v); break;
        }
        ExifTag tag;
        tag.key = makerGroup + QLatin1Char(' ') + QString::fromUtf8(field.name);
        tag.printable = printable;
        tag.count = 1;
        tag.values.push_back(v);
        map.set(std::move(tag));
    }
}

} // namespace

void decodeMakerNote(IfdWalker& walker, ExifTagMap& map, const TiffBlock& block, const MakerNoteLocation& note)
{
    const ExifTag* makeTag = map.find(QStringLiteral("Image Make"));
    // Nothing is decoded without a make or with an empty note.
    if (!makeTag || note.count == 0)
        return;
    const QString make = makeTag->printable;
    // Only the first 32 bytes are fetched, to pick the layout.
    const QByteArray head = block.bytes(note.offset, std::min<std::int64_t>(note.count, 32));

    if (make.contains(QLatin1String("NIKON"))) {
        decodeNikon(walker, block, note, head);
    } else if (make.startsWith(QLatin1String("OLYMPUS")) || head.startsWith(QByteArray("OLYMP\0", 6))
               || head.startsWith(QByteArray("OLYMPUS\0", 8)) || head.startsWith(QByteArray("OM SYSTEM\0", 10))) {
        decodeOlympus(walker, block, note, head);
    } else if (make.contains(QLatin1String("CASIO")) || make.contains(QLatin1String("Casio"))) {
        // Casio notes that start with "QVC\0" are not read.
        if (!head.startsWith(QByteArray("QVC\0", 4)))
            walker.dumpIfd(block, note.offset, makerGroup, casioTags);
    } else if (make == QLatin1String("FUJIFILM")) {
        decodeFujifilm(walker, block, note, head);
    } else if (make == QLatin1String("Apple")) {
        if (head.startsWith(QByteArray("Apple iOS\0", 10))) {
            // Apple notes carry their byte order at 12 and an IFD at 14, with offsets counted from
            // the note's start.
            if (const auto little = byteOrderAt(head, 12))
                walker.dumpIfd(TiffBlock{block.source, block.base + note.offset, *little}, 14, makerGroup, appleTags);
        }
    } else if (make == QLatin1String("Canon")) {
        // Canon's IFD is walked first so that the two splitting steps can find its tags in the
        // map.
        walker.dumpIfd(block, note.offset, makerGroup, canonTags);
        decodeCanonArrays(map);
        decodeCanonCameraInfo(map);
    }
}

} // namespace quilra::exif
