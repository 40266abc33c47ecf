/*
 * Parses a JPEG's segments up to the start of scan and compares them with the expected baseline
 * encoding. inspectJpeg walks the markers and fills a JpegStructure with the frame, the tables and
 * every segment. encodingMismatch then checks that structure field by field against ijgQuantTable
 * and standardHuffmanBits. Every byte read goes through u8, so truncated data raises
 * std::runtime_error, which encodingMismatch returns as its message.
 */
#include "support/jpeg_inspect.h"

#include <stdexcept>

namespace quilra::test {

namespace {

// Gives the natural index for each position in zigzag order; the quantisation-table loop stores
// the i-th value it reads at index zigzag[i].
constexpr int zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

constexpr int annexLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

constexpr int annexChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

int u8(const QByteArray& b, int at)
{
    // Throwing on any out-of-range index turns a truncated segment into a parse error instead of a
    // read past the end.
    if (at < 0 || at >= b.size())
        throw std::runtime_error("JPEG segment cut short");
    return static_cast<unsigned char>(b[at]);
}

int u16(const QByteArray& b, int at)
{
    // Big-endian: the bytes 0x01, 0x2C give 300.
    return (u8(b, at) << 8) | u8(b, at + 1);
}

} // namespace

JpegStructure inspectJpeg(const QByteArray& jpeg)
{
    if (jpeg.size() < 4 || u8(jpeg, 0) != 0xFF || u8(jpeg, 1) != 0xD8)
        throw std::runtime_error("no SOI marker");
    JpegStructure s;
    int pos = 2;
    for (;;) {
        if (u8(jpeg, pos) != 0xFF)
            throw std::runtime_error("marker expected");
        const int marker = u8(jpeg, pos + 1);
        // The length counts its own two bytes, so a length of 16 gives a 14-byte payload and puts
        // the next marker 18 bytes further on.
        const int length = u16(jpeg, pos + 2);
        const QByteArray payload = jpeg.mid(pos + 4, length - 2);
        if (payload.size() != length - 2)
            throw std::runtime_error("segment cut short");
        s.segments.push_back({marker, payload});
        // The start-of-scan segment is recorded, then parsing stops because entropy-coded data
        // follows.
        if (marker == 0xDA)
            break;
        // This range holds the frame markers, except 0xC4 (Huffman tables), 0xC8 and 0xCC.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            s.frameMarker = marker;
            s.precision = u8(payload, 0);
            s.height = u16(payload, 1);
            s.width = u16(payload, 3);
            const int n = u8(payload, 5);
            for (int i = 0; i < n; ++i) {
                const int at = 6 + 3 * i;
                // Each component takes three bytes: its id, the horizontal and vertical sampling
                // factors as high and low nibbles, and its table id.
                s.components.push_back({u8(payload, at), u8(payload, at + 1) >> 4, u8(payload, at + 1) & 15,
                                        u8(payload, at + 2)});
            }
        } else if (marker == 0xDB) {
            for (int at = 0; at < payload.size();) {
                // A high nibble of 0 means 64 one-byte values; any other value means 64 two-byte
                // ones. One segment may hold several tables, and a repeated id overwrites the
                // earlier table.
                const int pq = u8(payload, at) >> 4;
                const int id = u8(payload, at) & 15;
                std::array<int, 64> table{};
                for (int i = 0; i < 64; ++i)
                    table[zigzag[i]] = pq ? u16(payload, at + 1 + 2 * i) : u8(payload, at + 1 + i);
                s.quantTables[id] = table;
                at += 1 + (pq ? 128 : 64);
            }
        } else if (marker == 0xC4) {
            for (int at = 0; at < payload.size();) {
                const int key = u8(payload, at);
                std::array<int, 16> bits{};
                int total = 0;
                for (int i = 0; i < 16; ++i)
                    total += bits[i] = u8(payload, at + 1 + i);
                // The key is class times 16 plus id, so byte 0x11 (AC, id 1) gives 17. Each table
                // spans its key byte, 16 counts and as many symbols as the counts add up to.
                s.huffmanBits[(key >> 4) * 16 + (key & 15)] = bits;
                at += 17 + total;
            }
        }
        pos += 2 + length;
    }
    return s;
}

std::array<int, 64> ijgQuantTable(int quality, bool chroma)
{
    // Quality 75 gives scale 50, so the luma entry 16 becomes (16·50 + 50)/100 = 8; quality 10
    // gives scale 500 and 80. At quality 100 the scale is 0 and every entry clamps to 1.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> out{};
    for (int i = 0; i < 64; ++i) {
        const int v = ((chroma ? annexChroma[i] : annexLuma[i]) * scale + 50) / 100;
        out[i] = v < 1 ? 1 : v > 255 ? 255 : v;
    }
    return out;
}

// Each array holds the number of codes of each length from 1 to 16 bits.
std::array<int, 16> standardHuffmanBits(bool ac, bool chroma)
{
    if (!ac && !chroma)
        return {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    if (!ac)
        return {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    if (!chroma)
        return {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
    return {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
}

std::string encodingMismatch(const QByteArray& jpeg, int quality)
{
    JpegStructure s;
    try {
        s = inspectJpeg(jpeg);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (s.frameMarker != 0xC0)
        return "frame marker " + std::to_string(s.frameMarker);
    if (s.precision != 8)
        return "precision " + std::to_string(s.precision);
    if (s.components.size() != 3)
        return std::to_string(s.components.size()) + " components";
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = s.components[i];
        if (c.h != 1 || c.v != 1)
            return "component " + std::to_string(i) + " sampled " + std::to_string(c.h) + "x" + std::to_string(c.v);
        // The luma component must use quantisation table 0 and both chroma components table 1.
        if (c.table != (i == 0 ? 0 : 1))
            return "component " + std::to_string(i) + " uses table " + std::to_string(c.table);
    }
    if (s.quantTables.size() != 2 || s.quantTables[0] != ijgQuantTable(quality, false) ||
        s.quantTables[1] != ijgQuantTable(quality, true))
        return "quantisation tables differ";
    // Exactly four tables may be present: DC 0, DC 1, AC 0 and AC 1.
    if (s.huffmanBits.size() != 4 || s.huffmanBits[0x00] != standardHuffmanBits(false, false) ||
        s.huffmanBits[0x01] != standardHuffmanBits(false, true) ||
        s.huffmanBits[0x10] != standardHuffmanBits(true, false) ||
        s.huffmanBits[0x11] != standardHuffmanBits(true, true))
        return "Huffman tables differ";
    if (s.segments.empty() || s.segments.front().marker != 0xE0)
        return "no JFIF header first";
    for (const auto& seg : s.segments) {
        // Comments and APP1 to APP15 count as metadata; APP0 passes only when its payload matches
        // the expected header bytes exactly.
        if (seg.marker == 0xFE || (seg.marker >= 0xE1 && seg.marker <= 0xEF))
            return "metadata segment " + std::to_string(seg.marker);
        if (seg.marker == 0xE0 && seg.payload != QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14))
            return "JFIF header differs";
    }
    return {};
}

} // namespace quilra::test
