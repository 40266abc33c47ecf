/*
 * Builds the test files that the EXIF tests parse. sampleTiff writes a TIFF with IFD0, EXIF and
 * GPS IFDs through TiffBuilder, and the PNG, WebP and HEIF builders wrap that TIFF in their
 * container formats. ifdAt writes one bare IFD for a given file offset, with small values inline
 * and larger ones after the IFD. The HEIF builder writes the iloc box twice: once to learn the
 * size of meta, and once with the real offset of mdat's data.
 */
#include "exif_test_files.h"

#include "support/crafted_files.h"

namespace quilra::test {

namespace {

QByteArray be32(std::uint32_t v)
{
    return u32(v, ByteOrder::big);
}

QByteArray be16(std::uint16_t v)
{
    return u16(v, ByteOrder::big);
}

QByteArray box(const QByteArray& type, const QByteArray& body)
{
    // A box size counts its own 4-byte size field and 4-byte type, so an empty body gives 8.
    return be32(std::uint32_t(8 + body.size())) + type + body;
}

QByteArray fullBox(const QByteArray& type, int version, const QByteArray& body)
{
    // The version goes in the top byte of the 4-byte version-and-flags field, with all flags zero.
    return box(type, be32(std::uint32_t(version) << 24) + body);
}

QByteArray le32(std::uint32_t v)
{
    return u32(v, ByteOrder::little);
}

} // namespace

// IFD0 holds make, model, orientation 6 and pointers to the EXIF and GPS IFDs. magic is passed
// through to build, which is how the ORF and RW2 variants differ from plain TIFF.
QByteArray sampleTiff(ByteOrder order, QByteArray magic)
{
    TiffBuilder b(order);
    auto exif = b.ifd();
    exif->rationals(0x829A, {{1, 250}})
        .rationals(0x829D, {{28, 10}})
        .shorts(0x8822, {2})
        .shorts(0x8827, {400})
        .ascii(0x9003, "2024:05:01 14:22:10")
        .ascii(0x9011, "+02:00")
        .srationals(0x9204, {{-2, 6}})
        .shorts(0x9207, {5})
        .shorts(0x9209, {16})
        .rationals(0x920A, {{187, 10}})
        .ascii(0xA434, "Lens 18-55mm");
    auto gps = b.ifd();
    gps->ascii(0x0001, "N").rationals(0x0002, {{33, 1}, {51, 1}, {2411, 100}}).ascii(0x0003, "W").rationals(0x0004, {{151, 1}, {12, 1}, {3, 1}});
    auto ifd0 = b.ifd();
    ifd0->ascii(0x010F, "Maker").ascii(0x0110, "Model X").shorts(0x0112, {6}).child(0x8769, exif).child(0x8825, gps);
    return b.build(ifd0, magic);
}

QByteArray pngWithExif(const QByteArray& tiff, bool exifPrefix)
{
    QByteArray ihdr = be32(1) + be32(1) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr)
        + pngChunk("eXIf", exifPrefix ? QByteArray("Exif\0\0", 6) + tiff : tiff) + pngChunk("IEND", {});
}

QByteArray webpWithExif(const QByteArray& tiff, bool exifPrefix)
{
    QByteArray chunks;
    const QByteArray vp8x = QByteArray("\x08\0\0\0", 4) + QByteArray(6, '\0');
    chunks += QByteArray("VP8X") + le32(std::uint32_t(vp8x.size())) + vp8x;
    QByteArray exif = exifPrefix ? QByteArray("Exif\0\0", 6) + tiff : tiff;
    chunks += QByteArray("EXIF") + le32(std::uint32_t(exif.size())) + exif;
    // A chunk with an odd size gets one zero pad byte, which its size field does not count.
    if (exif.size() % 2)
        chunks += '\0';
    // The RIFF size counts the 4-byte "WEBP" tag and every chunk, pad bytes included.
    return QByteArray("RIFF") + le32(std::uint32_t(4 + chunks.size())) + QByteArray("WEBP") + chunks;
}

QByteArray heifWithExif(const QByteArray& tiff, const HeifLayout& layout)
{
    // The item is a 4-byte big-endian 6, matching the 6-byte "Exif\0\0" prefix after it, and then
    // the TIFF.
    const QByteArray item = be32(6) + QByteArray("Exif\0\0", 6) + tiff;
    // Major brand, minor version 0, and then the compatible brands "mif1" and the major brand
    // again.
    const QByteArray ftyp = box("ftyp", layout.brand + be32(0) + QByteArray("mif1") + layout.brand);
    const QByteArray hdlr = fullBox("hdlr", 0, be32(0) + QByteArray("pict") + QByteArray(12, '\0') + QByteArray(1, '\0'));
    const QByteArray hvc = fullBox("infe", 2, be16(1) + be16(0) + QByteArray("hvc1") + QByteArray(1, '\0'));
    const QByteArray exif = fullBox("infe", 2, be16(2) + be16(0) + QByteArray("Exif") + QByteArray(1, '\0'));
    const QByteArray iinf = fullBox("iinf", 0, be16(2) + hvc + exif);
    const int v = layout.ilocVersion;
    // With two extents, the item is split at half its size, so a 101-byte item becomes 50 bytes
    // and then 51.
    const qsizetype half = layout.twoExtents ? item.size() / 2 : item.size();

    auto iloc = [&](std::uint32_t dataStart) {
        QByteArray body = be16(0x4400); // offsets and lengths of 4 bytes, no base offset or index
        // The item count is 16 bits below version 2 and 32 bits from version 2 on; the item ids
        // below follow the same rule.
        body += v < 2 ? be16(2) : be32(2);
        auto entry = [&](std::uint32_t id, int method, std::vector<std::pair<std::uint32_t, std::uint32_t>> extents) {
            QByteArray e = v < 2 ? be16(std::uint16_t(id)) : be32(id);
            if (v >= 1)
                e += be16(std::uint16_t(method));
            e += be16(0) + be16(std::uint16_t(extents.size()));
            for (auto [off, len] : extents)
                e += be32(off) + be32(len);
            return e;
        };
        // Item 1, the hvc1 image, gets a single empty extent, so only the Exif item has data.
        body += entry(1, 0, {{0, 0}});
        std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
        if (layout.twoExtents)
            extents = {{dataStart, std::uint32_t(half)}, {dataStart + std::uint32_t(half), std::uint32_t(item.size() - half)}};
        else
            extents = {{dataStart, std::uint32_t(item.size())}};
        body += entry(2, layout.inIdat ? 1 : 0, extents);
        return fullBox("iloc", v, body);
    };

    if (layout.inIdat) {
        const QByteArray idat = box("idat", item);
        // With the item in idat, offsets count from idat's data, so iloc(0) is final and no second
        // pass is needed.
        const QByteArray meta = fullBox("meta", 0, hdlr + iinf + iloc(0) + idat);
        return ftyp + meta;
    }
    // Sizes do not depend on the offsets, so a first pass finds where mdat's data starts.
    const qsizetype metaSize = fullBox("meta", 0, hdlr + iinf + iloc(0)).size();
    // The 8 bytes are mdat's own header. iloc(0) and iloc(dataStart) have the same size, because
    // their fields have fixed widths.
    const std::uint32_t dataStart = std::uint32_t(ftyp.size() + metaSize + 8);
    const QByteArray meta = fullBox("meta", 0, hdlr + iinf + iloc(dataStart));
    return ftyp + meta + box("mdat", item);
}

QByteArray ifdAt(const std::vector<RawEntry>& entries, std::uint32_t at, ByteOrder order)
{
    QByteArray head = u16(std::uint16_t(entries.size()), order);
    QByteArray data;
    // Out-of-line values start right after the count, the entries and the 4-byte next-IFD field.
    // For 3 entries at offset 8, that is 8 + 2 + 36 + 4 = 50.
    const std::uint32_t dataAt = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
    for (const RawEntry& e : entries) {
        head += u16(e.tag, order) + u16(e.type, order) + u32(e.count, order);
        if (e.value.size() <= 4) {
            // A value of up to 4 bytes is padded with zeros to 4 and stored inline.
            head += e.value.leftJustified(4, '\0', true);
        } else {
            head += u32(dataAt + std::uint32_t(data.size()), order);
            data += e.value;
        }
    }
    return head + u32(0, order) + data;
}

} // namespace quilra::test
