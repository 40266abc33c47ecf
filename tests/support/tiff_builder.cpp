/*
 * Builds TIFF byte streams for tests. TiffIfd collects entries through chainable calls, each
 * holding raw value bytes, child IFDs, a blob or a value computed once its offset is known;
 * TiffBuilder::build writes the header and hands IFD0 to Writer, which lays out each IFD and
 * everything it references at the end of the output and patches offsets in afterwards. makeJpeg
 * and jpegWithExif give JPEGs to wrap such a TIFF in.
 */
#include "support/tiff_builder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace quilra::test {

QByteArray u16(std::uint16_t v, ByteOrder order)
{
    QByteArray b(2, 0);
    if (order == ByteOrder::little) {
        b[0] = char(v & 0xFF);
        b[1] = char(v >> 8);
    } else {
        b[0] = char(v >> 8);
        b[1] = char(v & 0xFF);
    }
    return b;
}

QByteArray u32(std::uint32_t v, ByteOrder order)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) {
        // Little-endian puts the lowest byte first: 0x01020304 becomes 04 03 02 01, big-endian 01
        // 02 03 04.
        const int shift = order == ByteOrder::little ? 8 * i : 8 * (3 - i);
        b[i] = char((v >> shift) & 0xFF);
    }
    return b;
}

namespace {

std::uint32_t typeSize(std::uint16_t type)
{
    switch (type) {
    case tShort: case tSShort: return 2;
    case tLong: case tSLong: case 11: return 4;
    case tRational: case tSRational: case 12: return 8;
    default: return 1;
    }
}

} // namespace

TiffIfd& TiffIfd::raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& valueBytes)
{
    Entry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.value = valueBytes;
    entries.push_back(std::move(e));
    return *this;
}

TiffIfd& TiffIfd::ascii(std::uint16_t tag, const QByteArray& text)
{
    QByteArray v = text;
    v.append('\0');
    // The count includes the terminating zero, so "abc" is stored with count 4.
    return raw(tag, tAscii, std::uint32_t(v.size()), v);
}

TiffIfd& TiffIfd::shorts(std::uint16_t tag, std::vector<std::uint16_t> values)
{
    QByteArray v;
    for (auto x : values)
        v += u16(x, order);
    return raw(tag, tShort, std::uint32_t(values.size()), v);
}

TiffIfd& TiffIfd::longs(std::uint16_t tag, std::vector<std::uint32_t> values)
{
    QByteArray v;
    for (auto x : values)
        v += u32(x, order);
    return raw(tag, tLong, std::uint32_t(values.size()), v);
}

TiffIfd& TiffIfd::rationals(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values)
{
    QByteArray v;
    for (auto [n, d] : values)
        v += u32(n, order) + u32(d, order);
    return raw(tag, tRational, std::uint32_t(values.size()), v);
}

TiffIfd& TiffIfd::srationals(std::uint16_t tag, std::vector<std::pair<std::int32_t, std::int32_t>> values)
{
    QByteArray v;
    for (auto [n, d] : values)
        v += u32(std::uint32_t(n), order) + u32(std::uint32_t(d), order);
    return raw(tag, tSRational, std::uint32_t(values.size()), v);
}

TiffIfd& TiffIfd::undefined(std::uint16_t tag, const QByteArray& bytes)
{
    return raw(tag, tUndefined, std::uint32_t(bytes.size()), bytes);
}

TiffIfd& TiffIfd::child(std::uint16_t tag, std::shared_ptr<TiffIfd> ifd)
{
    return children(tag, {std::move(ifd)});
}

TiffIfd& TiffIfd::children(std::uint16_t tag, std::vector<std::shared_ptr<TiffIfd>> ifds)
{
    Entry e;
    e.tag = tag;
    e.type = tLong;
    // Each child's offset is filled in at write time, so the value bytes stay empty here.
    e.count = std::uint32_t(ifds.size());
    e.ifds = std::move(ifds);
    entries.push_back(std::move(e));
    return *this;
}

TiffIfd& TiffIfd::blob(std::uint16_t offsetTag, std::uint16_t lengthTag, const QByteArray& data)
{
    Entry e;
    e.tag = offsetTag;
    e.type = tLong;
    e.count = 1;
    e.blob = data;
    e.lengthTag = lengthTag;
    entries.push_back(std::move(e));
    // The data's offset entry comes first and its length entry right after it, as a LONG.
    return longs(lengthTag, {std::uint32_t(data.size())});
}

TiffIfd& TiffIfd::makerNote(std::function<QByteArray(std::uint32_t, ByteOrder)> build)
{
    Entry e;
    e.tag = 0x927C;
    e.type = tUndefined;
    // No count or value yet: the writer calls build with the note's absolute offset and byte
    // order, and takes the count from the bytes it returns.
    e.lateValue = std::move(build);
    entries.push_back(std::move(e));
    return *this;
}

TiffIfd& TiffIfd::next(std::shared_ptr<TiffIfd> ifd)
{
    nextIfd = std::move(ifd);
    return *this;
}

std::shared_ptr<TiffIfd> TiffBuilder::ifd() const
{
    auto p = std::make_shared<TiffIfd>();
    // IFDs made here share the builder's byte order, so their encoded values agree with the
    // writer's.
    p->order = _order;
    return p;
}

namespace {

class Writer {
public:
    explicit Writer(ByteOrder order) : _order(order) {}

    QByteArray out;

    void pad()
    {
        // Keeps every IFD and out-of-line value on an even offset.
        if (out.size() % 2)
            out.append('\0');
    }

    // Writes `ifd` (and everything it references) at the end; returns its offset.
    std::uint32_t writeIfd(const TiffIfd& ifd)
    {
        pad();
        const std::uint32_t at = std::uint32_t(out.size());
        const auto n = std::uint16_t(ifd.entries.size());
        out += u16(n, _order);
        const qsizetype entriesAt = out.size();
        // The entry table is zero-filled now and each entry overwritten in place once its value's
        // position is known: an IFD of 2 entries at 8 has its count at 8, entries at 10 to 33,
        // next offset at 34.
        out += QByteArray(12 * n, '\0');
        const qsizetype nextAt = out.size();
        out += u32(0, _order);

        for (std::size_t i = 0; i < ifd.entries.size(); ++i) {
            const TiffIfd::Entry& e = ifd.entries[i];
            QByteArray value = e.value;
            std::uint32_t count = e.count;
            // Child IFDs are written recursively here, so they land after this IFD's table and
            // before any later out-of-line values.
            if (!e.ifds.empty()) {
                value.clear();
                for (const auto& c : e.ifds)
                    value += u32(writeIfd(*c), _order);
            } else if (!e.blob.isNull()) {
                pad();
                const std::uint32_t blobAt = std::uint32_t(out.size());
                out += e.blob;
                value = u32(blobAt, _order);
            } else if (e.lateValue) {
                pad();
                const std::uint32_t noteAt = std::uint32_t(out.size());
                value = e.lateValue(noteAt, _order);
                count = std::uint32_t(value.size());
                out += value;
                // The note's own bytes were already appended, so the entry gets only its offset,
                // skipping the inline or out-of-line choice below.
                writeEntry(entriesAt + 12 * qsizetype(i), e.tag, e.type, count, u32(noteAt, _order));
                continue;
            }
            const std::uint32_t size = typeSize(e.type) * count;
            QByteArray field;
            // Values of up to 4 bytes sit in the entry itself, padded with zeros: a 3-byte ASCII
            // value fills 4 bytes.
            if (size <= 4 && value.size() <= 4) {
                field = value.leftJustified(4, '\0', true);
            } else {
                pad();
                field = u32(std::uint32_t(out.size()), _order);
                out += value;
            }
            writeEntry(entriesAt + 12 * qsizetype(i), e.tag, e.type, count, field);
        }
        if (ifd.nextIfd) {
            const std::uint32_t nextOffset = writeIfd(*ifd.nextIfd);
            // The following IFD is written after everything this one references, then linked
            // through the reserved zero.
            out.replace(nextAt, 4, u32(nextOffset, _order));
        }
        return at;
    }

private:
    void writeEntry(qsizetype at, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& field)
    {
        QByteArray e = u16(tag, _order) + u16(type, _order) + u32(count, _order) + field;
        out.replace(at, 12, e);
    }

    ByteOrder _order;
};

} // namespace

QByteArray TiffBuilder::build(const std::shared_ptr<TiffIfd>& ifd0, QByteArray magic) const
{
    // The default header matches the builder's byte order; any other 4 bytes may be passed
    // instead.
    if (magic.isEmpty())
        magic = _order == ByteOrder::little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    if (magic.size() != 4)
        throw std::invalid_argument("TIFF magic must be 4 bytes");
    Writer w(_order);
    // The first IFD offset is written as 8, then replaced with where writeIfd put IFD0, which is 8
    // since the 8 header bytes need no padding.
    w.out = magic + u32(8, _order);
    const std::uint32_t at = w.writeIfd(*ifd0);
    w.out.replace(4, 4, u32(at, _order));
    return w.out;
}

QByteArray makeJpeg(int width, int height, int quality)
{
    QImage img(width, height, QImage::Format_RGB32);
    // Red rises across, green down, blue stays 128; max(1, …) keeps a 1-pixel side from dividing
    // by zero.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), 128);
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(img))
        throw std::runtime_error("cannot encode a test JPEG");
    return out;
}

QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& tiff)
{
    if (jpeg.size() < 2 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        throw std::invalid_argument("not a JPEG");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes, so the payload may be at most 65533 bytes.
    const int length = int(payload.size()) + 2;
    if (length > 0xFFFF)
        throw std::invalid_argument("EXIF block too large for one segment");
    QByteArray seg;
    seg.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
    seg += payload;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

} // namespace quilra::test
