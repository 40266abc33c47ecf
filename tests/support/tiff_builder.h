#pragma once

// Builds TIFF structures in memory for tests: EXIF blocks, TIFF files and TIFF-structured
// RAW files with previews in sub-IFDs or strips. Byte order and header magic are free.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quilra::test {

enum class ByteOrder { little, big };

// TIFF field types.
enum TiffType : std::uint16_t {
    tByte = 1, tAscii = 2, tShort = 3, tLong = 4, tRational = 5,
    tSByte = 6, tUndefined = 7, tSShort = 8, tSLong = 9, tSRational = 10,
};

class TiffIfd {
public:
    // Raw value bytes are written in the builder's byte order by these helpers.
    TiffIfd& ascii(std::uint16_t tag, const QByteArray& text); // adds the trailing zero
    TiffIfd& shorts(std::uint16_t tag, std::vector<std::uint16_t> values);
    TiffIfd& longs(std::uint16_t tag, std::vector<std::uint32_t> values);
    TiffIfd& rationals(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values);
    TiffIfd& srationals(std::uint16_t tag, std::vector<std::pair<std::int32_t, std::int32_t>> values);
    TiffIfd& undefined(std::uint16_t tag, const QByteArray& bytes);
    // An entry with any type and count whose value bytes are given as they stand in the file.
    TiffIfd& raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& valueBytes);

    // A LONG entry holding the offset of a child IFD (0x8769 EXIF, 0x8825 GPS, 0xA005, 330 SubIFDs).
    TiffIfd& child(std::uint16_t tag, std::shared_ptr<TiffIfd> ifd);
    // Several child IFDs under one tag (SubIFDs with count > 1).
    TiffIfd& children(std::uint16_t tag, std::vector<std::shared_ptr<TiffIfd>> ifds);
    // `offsetTag` holds the offset of `blob` in the file, `lengthTag` its length
    // (513/514 for a JPEG preview, 273/279 for one strip).
    TiffIfd& blob(std::uint16_t offsetTag, std::uint16_t lengthTag, const QByteArray& blob);
    // A maker note (0x927C, UNDEFINED) whose bytes are produced once the note's own offset in
    // the file is known (for notes that hold absolute offsets).
    TiffIfd& makerNote(std::function<QByteArray(std::uint32_t noteOffset, ByteOrder order)> build);

    // The IFD that follows this one in the chain (IFD0 → IFD1).
    TiffIfd& next(std::shared_ptr<TiffIfd> ifd);

    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        QByteArray value;                                // value bytes, already in file order
        std::vector<std::shared_ptr<TiffIfd>> ifds;      // child IFDs (offsets written as LONGs)
        QByteArray blob;                                 // blob whose offset is the value
        std::uint16_t lengthTag = 0;                     // companion tag for the blob length
        std::function<QByteArray(std::uint32_t, ByteOrder)> lateValue;
    };

    std::vector<Entry> entries;
    std::shared_ptr<TiffIfd> nextIfd;
    ByteOrder order = ByteOrder::little; // set by TiffBuilder::ifd(); the helpers encode in it
};

// Serialises a chain starting at `ifd0`. The header is `magic` (4 bytes: "II*\0",
// "MM\0*", "IIRO", "IIU\0" …) then the offset of IFD0; by default the magic follows the
// byte order. IFD entries are written sorted by tag as stored (in insertion order).
class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order = ByteOrder::little) : _order(order) {}

    std::shared_ptr<TiffIfd> ifd() const;
    QByteArray build(const std::shared_ptr<TiffIfd>& ifd0, QByteArray magic = {}) const;

    ByteOrder order() const { return _order; }

private:
    ByteOrder _order;
};

// Encodes integers in a byte order.
QByteArray u16(std::uint16_t v, ByteOrder order);
QByteArray u32(std::uint32_t v, ByteOrder order);

// A baseline JPEG of the given size (smooth colour gradient), through Qt's writer.
QByteArray makeJpeg(int width, int height, int quality = 90);
// Inserts an APP1 "Exif\0\0" segment holding `tiff` right after the SOI marker.
QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& tiff);

} // namespace quilra::test
