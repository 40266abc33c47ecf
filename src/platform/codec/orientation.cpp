#include "platform/codec/orientation.h"

#include "platform/async/worker_pool.h"

#include <cstring>

namespace quilra {

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size, bool little) : _data(data), _size(size), _little(little) {}

    bool has(std::size_t offset, std::size_t length) const { return offset <= _size && length <= _size - offset; }
    std::uint16_t u16(std::size_t o) const
    {
        return _little ? std::uint16_t(_data[o] | (_data[o + 1] << 8)) : std::uint16_t((_data[o] << 8) | _data[o + 1]);
    }
    std::uint32_t u32(std::size_t o) const
    {
        const std::uint32_t a = _data[o], b = _data[o + 1], c = _data[o + 2], d = _data[o + 3];
        return _little ? (a | (b << 8) | (c << 16) | (d << 24)) : ((a << 24) | (b << 16) | (c << 8) | d);
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    bool _little;
};

constexpr std::uint16_t tNewSubfileType = 254;
constexpr std::uint16_t tCompression = 259;
constexpr std::uint16_t tPhotometric = 262;
constexpr std::uint16_t tOrientation = 274;
constexpr std::uint16_t tDngVersion = 50706;
constexpr std::uint16_t tDngPrivateData = 50740;

bool isCameraCompression(std::uint32_t c)
{
    switch (c) {
    case 32767: case 32769: case 32770: case 32867: case 34713: case 65000: case 65535:
        return true;
    default:
        return false;
    }
}

const std::uint8_t* bytesOf(const QByteArray& b)
{
    return reinterpret_cast<const std::uint8_t*>(b.constData());
}

// The TIFF inside an EXIF block, with or without its "Exif\0\0" prefix.
int orientationOfExifBlock(const std::uint8_t* data, std::size_t size)
{
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    return probeTiff(data, size).orientation;
}

int jpegOrientation(const std::uint8_t* d, std::size_t n)
{
    std::size_t pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF)
            return 1;
        const std::uint8_t marker = d[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        const std::size_t length = (std::size_t(d[pos + 2]) << 8) | d[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return 1;
        if (marker == 0xE1 && length >= 8 && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0)
            return orientationOfExifBlock(d + pos + 4, length - 2);
        pos += 2 + length;
    }
    return 1;
}

int pngOrientation(const std::uint8_t* d, std::size_t n)
{
    Reader r(d, n, false);
    std::size_t pos = 8;
    while (r.has(pos, 8)) {
        const std::uint32_t length = r.u32(pos);
        const std::uint8_t* type = d + pos + 4;
        if (!r.has(pos + 8, length))
            return 1;
        if (std::memcmp(type, "eXIf", 4) == 0)
            return orientationOfExifBlock(d + pos + 8, length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return 1;
        pos += 12 + std::size_t(length);
    }
    return 1;
}

int webpOrientation(const std::uint8_t* d, std::size_t n)
{
    Reader r(d, n, true);
    std::size_t pos = 12;
    while (r.has(pos, 8)) {
        const std::uint32_t length = r.u32(pos + 4);
        if (!r.has(pos + 8, length))
            return 1;
        if (std::memcmp(d + pos, "EXIF", 4) == 0)
            return orientationOfExifBlock(d + pos + 8, length);
        pos += 8 + std::size_t(length) + (length & 1);
    }
    return 1;
}

} // namespace

TiffProbe probeTiff(const std::uint8_t* data, std::size_t size)
{
    TiffProbe probe;
    if (size < 8)
        return probe;
    bool little;
    if (std::memcmp(data, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(data, "MM\0*", 4) == 0)
        little = false;
    else
        return probe;
    // Canon CR2 and Phase One IIQ mark themselves right after the header.
    if ((size >= 10 && data[8] == 'C' && data[9] == 'R') || (size >= 12 && std::memcmp(data + 8, "IIII", 4) == 0))
        probe.cameraRaw = true;
    const Reader r(data, size, little);
    const std::uint32_t ifd = r.u32(4);
    if (!r.has(ifd, 2))
        return probe;
    const std::uint16_t count = r.u16(ifd);
    if (!r.has(ifd + 2, std::size_t(count) * 12))
        return probe;
    probe.valid = true;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        const std::uint16_t tag = r.u16(e);
        const std::uint16_t type = r.u16(e + 2);
        // A single SHORT or LONG value stands in the entry itself.
        const std::uint32_t value = type == 3 ? r.u16(e + 8) : type == 4 ? r.u32(e + 8) : 0;
        switch (tag) {
        case tNewSubfileType:
            if (value & 1) // the first image is a reduced-resolution preview
                probe.cameraRaw = true;
            break;
        case tCompression:
            if (isCameraCompression(value))
                probe.cameraRaw = true;
            break;
        case tPhotometric:
            if (value == 32803 || value == 34892) // colour filter array, linear raw
                probe.cameraRaw = true;
            break;
        case tOrientation:
            probe.orientation = value >= 1 && value <= 8 ? int(value) : 1;
            break;
        case tDngVersion:
        case tDngPrivateData:
            probe.cameraRaw = true;
            break;
        default:
            break;
        }
    }
    return probe;
}

int exifOrientation(const QByteArray& bytes)
{
    const std::uint8_t* d = bytesOf(bytes);
    const std::size_t n = std::size_t(bytes.size());
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return jpegOrientation(d, n);
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngOrientation(d, n);
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        return webpOrientation(d, n);
    return probeTiff(d, n).orientation;
}

PixelImage applyOrientation(const PixelImage& image, int orientation)
{
    if (orientation < 2 || orientation > 8 || image.isNull())
        return image;
    const int sw = image.width();
    const int sh = image.height();
    const bool swap = orientationSwapsAxes(orientation);
    const int dw = swap ? sh : sw;
    const int dh = swap ? sw : sh;
    PixelImage out = PixelImage::uninitialized(dw, dh);
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.constData());
    auto* dst = reinterpret_cast<std::uint32_t*>(out.data());

    // Output pixel (x, y) reads source (x0 + x·dx + y·dy) in pixel offsets.
    std::ptrdiff_t start = 0, stepX = 1, stepY = sw;
    const std::ptrdiff_t last = sw - 1, bottom = std::ptrdiff_t(sh - 1) * sw;
    switch (orientation) {
    case 2: start = last; stepX = -1; stepY = sw; break;                 // mirrored
    case 3: start = bottom + last; stepX = -1; stepY = -sw; break;       // 180°
    case 4: start = bottom; stepX = 1; stepY = -sw; break;               // flipped
    case 5: start = 0; stepX = sw; stepY = 1; break;                     // transposed
    case 6: start = bottom; stepX = -sw; stepY = 1; break;               // 90° clockwise
    case 7: start = bottom + last; stepX = -sw; stepY = -1; break;       // transversed
    case 8: start = last; stepX = sw; stepY = -1; break;                 // 90° counter-clockwise
    }
    // Tiles keep the reads of the transposing cases within a few cache lines.
    constexpr int tile = 64;
    parallelRows((dh + tile - 1) / tile, [&](int tb, int te) {
        for (int ty = tb * tile; ty < std::min(dh, te * tile); ty += tile) {
            const int yEnd = std::min(dh, ty + tile);
            for (int tx = 0; tx < dw; tx += tile) {
                const int xEnd = std::min(dw, tx + tile);
                for (int y = ty; y < yEnd; ++y) {
                    std::uint32_t* o = dst + std::ptrdiff_t(y) * dw;
                    const std::uint32_t* s = src + start + std::ptrdiff_t(y) * stepY;
                    for (int x = tx; x < xEnd; ++x)
                        o[x] = s[std::ptrdiff_t(x) * stepX];
                }
            }
        }
    }, 1);
    return out;
}

} // namespace quilra
