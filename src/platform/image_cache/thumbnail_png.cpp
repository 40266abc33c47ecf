#include "platform/image_cache/thumbnail_png.h"

#include "platform/bytes/byte_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quilra {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isChunk(const std::uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Chunks that leave the pixels as they are stored: text, time, density.
bool leavesPixelsAlone(const std::uint8_t* type)
{
    for (const char* name : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs"}) {
        if (isChunk(type, name))
            return true;
    }
    return false;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
    return d.get();
}

std::uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the row's filter in place; false for an unknown filter type.
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes, std::size_t bpp)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = bpp; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < bpp; ++i)
            row[i] = std::uint8_t(row[i] + (prior[i] >> 1));
        for (std::size_t i = bpp; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + ((row[i - bpp] + prior[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < bpp; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        for (std::size_t i = bpp; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
        return true;
    default:
        return false;
    }
}

// The texts read: a URI, of the longest path the system allows with every byte escaped, or
// a number or a program's name. A thumbnail with a longer one is not valid, nor one with more
// chunks than a thumbnail has (its image data in small chunks included) or more texts than
// the few that programs write.
constexpr qsizetype maxTextBytes = 3 * PATH_MAX + qsizetype(sizeof "file://" - 1);
constexpr int maxChunks = 4096;
constexpr int maxTextChunks = 64;
const char* const readKeys[] = {"Thumb::URI", "Thumb::MTime", "Thumb::Size", "Software"};

// A zlib stream inflated; none when it is damaged or inflates to more than `limit` bytes,
// told once the limit is reached.
std::optional<QByteArray> inflatedAtMost(QByteArrayView zlibStream, qsizetype limit)
{
    QByteArray out(limit, Qt::Uninitialized);
    std::size_t got = 0;
    libdeflate_decompressor* d = decompressor();
    if (!d
        || libdeflate_zlib_decompress(d, zlibStream.data(), std::size_t(zlibStream.size()), out.data(),
                                      std::size_t(limit), &got)
            != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    out.truncate(qsizetype(got));
    return out;
}

} // namespace

std::optional<PixelImage> decodeThumbnailPng(const QByteArray& png, int maxEdge)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    const std::size_t size = std::size_t(png.size());
    if (maxEdge <= 0 || size < 8 + 25 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0)
        return std::nullopt;

    // The chunks, each whole with its checksum; the IDAT chunks one run of them.
    std::uint32_t width = 0, height = 0;
    std::size_t channels = 0;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> idats;
    bool idatsDone = false;
    for (std::size_t at = 8;;) {
        if (size - at < 12)
            return std::nullopt;
        const std::uint32_t length = bigEndian32(bytes + at);
        if (length > size - at - 12)
            return std::nullopt;
        const std::uint8_t* type = bytes + at + 4;
        const std::uint8_t* data = bytes + at + 8;
        const bool first = at == 8;
        const bool idat = isChunk(type, "IDAT");
        const bool end = isChunk(type, "IEND");
        if (first != isChunk(type, "IHDR"))
            return std::nullopt;
        // Critical chunks with a wrong checksum are errors to libpng too.
        if ((first || idat || end) && libdeflate_crc32(0, type, std::size_t(length) + 4) != bigEndian32(data + length))
            return std::nullopt;
        at += 12 + std::size_t(length);
        if (first) {
            if (length != 13)
                return std::nullopt;
            width = bigEndian32(data);
            height = bigEndian32(data + 4);
            const std::uint8_t depth = data[8], colour = data[9];
            if (width == 0 || height == 0 || width > std::uint32_t(maxEdge) || height > std::uint32_t(maxEdge)
                || depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return std::nullopt;
            channels = colour == 2 ? 3 : 4;
        } else if (idat) {
            if (idatsDone)
                return std::nullopt;
            idats.emplace_back(data, length);
        } else if (end) {
            break;
        } else if (!leavesPixelsAlone(type)) {
            return std::nullopt;
        } else {
            idatsDone = !idats.empty();
        }
    }
    if (idats.empty())
        return std::nullopt;
    const std::size_t rowBytes = std::size_t(width) * channels;
    const std::size_t filtered = rowBytes + 1;
    const std::size_t expected = std::size_t(height) * filtered;
    PixelImage image = PixelImage::uninitialized(int(width), int(height));
    if (!image.data())
        return std::nullopt;
    // An RGB stream inflates straight into the picture's memory, which holds more than its
    // filtered rows (a filter byte a row against a fourth byte a pixel); an RGBA one, a byte a
    // row longer than the picture, into a buffer this thread keeps. Neither takes and
    // touches new memory of the picture's size.
    thread_local std::vector<std::uint8_t> scratch;
    std::uint8_t* base = image.data();
    if (channels == 4) {
        scratch.resize(expected);
        base = scratch.data();
    }
    thread_local std::vector<std::uint8_t> joined;
    const std::uint8_t* stream = idats.front().first;
    std::size_t streamBytes = idats.front().second;
    if (idats.size() > 1) {
        joined.clear();
        for (const auto& [data, length] : idats)
            joined.insert(joined.end(), data, data + length);
        stream = joined.data();
        streamBytes = joined.size();
    }
    // Exactly the rows, and the stream ends where the image data does: anything past the
    // rows is left to decodePng, which never inflates it.
    std::size_t used = 0, got = 0;
    libdeflate_decompressor* d = decompressor();
    if (!d || libdeflate_zlib_decompress_ex(d, stream, streamBytes, base, expected, &used, &got) != LIBDEFLATE_SUCCESS
        || got != expected || used != streamBytes)
        return std::nullopt;

    thread_local std::vector<std::uint8_t> zeros;
    zeros.assign(rowBytes, 0);
    const std::uint8_t* prior = zeros.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = base + std::size_t(y) * filtered;
        if (!unfilter(row[0], row + 1, prior, rowBytes, channels))
            return std::nullopt;
        prior = row + 1;
    }
    const std::size_t stride = std::size_t(width) * 4;
    if (channels == 4) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(image.row(int(y)), base + std::size_t(y) * filtered + 1, rowBytes);
    } else {
        // Each row moves to its place at or after where it lies: from the last pixel of the
        // last row back, every pixel is written where nothing still to be read lies.
        for (std::uint32_t y = height; y-- > 0;) {
            const std::uint8_t* in = base + std::size_t(y) * filtered + 1;
            std::uint8_t* out = base + std::size_t(y) * stride;
            for (std::uint32_t x = width; x-- > 0;) {
                const std::uint8_t r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
                out[4 * x] = r;
                out[4 * x + 1] = g;
                out[4 * x + 2] = b;
                out[4 * x + 3] = 255;
            }
        }
    }
    return image;
}

std::optional<QHash<QString, QString>> thumbnailTexts(const QByteArray& png)
{
    QHash<QString, QString> out;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return out;
    const ByteReader r(png, false);
    int chunks = 0, texts = 0;
    for (qsizetype at = 8; r.has(at, 12);) {
        if (++chunks > maxChunks)
            return std::nullopt;
        const std::uint32_t length = *r.u32(at);
        if (!r.has(at + 12, length))
            break;
        const QByteArrayView type(png.constData() + at + 4, 4);
        const QByteArrayView data(png.constData() + at + 8, length);
        at += 12 + qsizetype(length);
        if (type == "IEND")
            break;
        if (type != "tEXt" && type != "zTXt" && type != "iTXt")
            continue;
        if (++texts > maxTextChunks)
            return std::nullopt;
        // Other keys are passed over unread, compressed or not.
        const qsizetype nul = data.indexOf('\0');
        const auto isKey = [&](const char* key) { return data.first(std::max<qsizetype>(nul, 0)) == key; };
        if (nul <= 0 || std::none_of(std::begin(readKeys), std::end(readKeys), isKey))
            continue;
        const QString key = QString::fromLatin1(data.first(nul));
        const QByteArrayView rest = data.sliced(nul + 1);
        if (type == "tEXt") {
            if (rest.size() > maxTextBytes)
                return std::nullopt;
            out.insert(key, QString::fromLatin1(rest));
        } else if (type == "zTXt" && rest.size() >= 1 && rest[0] == 0) {
            const std::optional<QByteArray> text = inflatedAtMost(rest.sliced(1), maxTextBytes);
            if (!text)
                return std::nullopt;
            out.insert(key, QString::fromLatin1(*text));
        } else if (type == "iTXt" && rest.size() >= 2 && rest[0] == 0) {
            // Uncompressed only: flag, method, language, translated keyword, text.
            QByteArrayView tail = rest.sliced(2);
            const qsizetype language = tail.indexOf('\0');
            if (language < 0)
                continue;
            tail = tail.sliced(language + 1);
            const qsizetype translated = tail.indexOf('\0');
            if (translated < 0)
                continue;
            if (tail.size() - translated - 1 > maxTextBytes)
                return std::nullopt;
            out.insert(key, QString::fromUtf8(tail.sliced(translated + 1)));
        }
    }
    return out;
}

} // namespace quilra
