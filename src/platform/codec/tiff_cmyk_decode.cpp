#include "platform/codec/tiff_cmyk_decode.h"

#include "platform/codec/codec_error.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/resize.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quilra {

namespace {

// The pixels of the largest tile a picture smaller than it may come in.
constexpr std::uint64_t maxTilePixels = 2048 * 2048;

// The bytes libtiff reads, as a file of their size: reads end at the end, and the map it
// reads strips through is the bytes themselves.
struct MemoryFile {
    const char* data = nullptr;
    toff_t size = 0;
    toff_t position = 0;
    std::string error; // libtiff's first complaint
};

tmsize_t readFile(thandle_t handle, void* out, tmsize_t length)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (length <= 0 || file->position >= file->size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(length), file->size - file->position);
    std::memcpy(out, file->data + file->position, std::size_t(n));
    file->position += n;
    return tmsize_t(n);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekFile(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // Offsets are unsigned: one past the largest the file could hold is a failure, not a wrap.
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    file->position = base + offset;
    return file->position;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

int mapFile(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // libtiff only reads through a map of a file opened for reading.
    *base = const_cast<char*>(file->data);
    *size = file->size;
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t)
{
}

int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        file->error = std::string(module ? module : "libtiff") + ": " + message;
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

[[noreturn]] void damaged(const MemoryFile& file, const char* what)
{
    throw CodecError(std::string("Damaged TIFF image: ") + (file.error.empty() ? what : file.error));
}

std::string tooLarge(long long width, long long height)
{
    return "Image too large to open (" + std::to_string(width) + " × " + std::to_string(height) + " pixels)";
}

// How the samples of the picture lie.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int samples = 4; // 4 inks, and one alpha sample when 5
    bool planar = false; // each sample in a plane of its own
    bool associated = false; // the inks premultiplied by the alpha
};

// The layout of an 8-bit CMYK picture; none for any other.
std::optional<Layout> cmykLayout(TIFF* tiff)
{
    std::uint16_t photometric = 0, inkSet = INKSET_CMYK, bits = 1, samples = 1, format = SAMPLEFORMAT_UINT,
                  planar = PLANARCONFIG_CONTIG, extraCount = 0;
    std::uint16_t* extra = nullptr;
    Layout layout;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED)
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (inkSet != INKSET_CMYK || bits != 8 || format != SAMPLEFORMAT_UINT || samples - extraCount != 4 || extraCount > 1)
        return std::nullopt;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width)
        || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height))
        return std::nullopt;
    layout.samples = samples;
    layout.planar = planar == PLANARCONFIG_SEPARATE;
    layout.associated = extraCount == 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    return layout;
}

// Where the picture's samples go: the inks of each pixel in its four bytes, the alphas apart.
struct Samples {
    PixelImage& inks;
    std::vector<std::uint8_t>& alpha;
    int width;

    // `count` values of sample `sample` (every sample when contiguous) of row y from x on.
    void put(const std::uint8_t* in, int y, int x, int count, const Layout& layout, int sample) const
    {
        std::uint8_t* ink = inks.pixel(x, y);
        std::uint8_t* a = alpha.empty() ? nullptr : alpha.data() + std::ptrdiff_t(y) * width + x;
        if (!layout.planar) {
            for (int i = 0; i < count; ++i, in += layout.samples) {
                std::memcpy(ink + 4 * i, in, 4);
                if (a)
                    a[i] = in[4];
            }
        } else if (sample < 4) {
            for (int i = 0; i < count; ++i)
                ink[4 * i + sample] = in[i];
        } else if (a) {
            std::memcpy(a, in, std::size_t(count));
        }
    }
};

void readStrips(TIFF* tiff, const Layout& layout, const Samples& out, MemoryFile& file)
{
    // Eight-bit samples fill a row exactly, and the width is within the pixel budget.
    const std::uint64_t rowBytes = TIFFScanlineSize64(tiff);
    if (rowBytes != std::uint64_t(layout.width) * (layout.planar ? 1 : layout.samples))
        damaged(file, "bad row size");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    const int planes = layout.planar ? layout.samples : 1;
    for (int s = 0; s < planes; ++s) {
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, std::uint16_t(s)) < 0)
                damaged(file, "a strip does not decode");
            out.put(row.data(), int(y), 0, int(layout.width), layout, s);
        }
    }
}

void readTiles(TIFF* tiff, const Layout& layout, const Samples& out, MemoryFile& file)
{
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileBytes = TIFFTileSize64(tiff);
    const std::uint64_t rowBytes = std::uint64_t(tileWidth) * (layout.planar ? 1 : layout.samples);
    // A tile may overhang the picture, but it takes no more memory than the picture does (or
    // than a tile of 2048 × 2048 pixels, which a small picture may come in).
    const std::uint64_t tilePixels = std::uint64_t(tileWidth) * tileHeight;
    if (tileWidth == 0 || tileHeight == 0
        || tilePixels > std::max(maxTilePixels, std::uint64_t(layout.width) * layout.height)
        || tileBytes != rowBytes * tileHeight)
        damaged(file, "bad tile size");
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    const int planes = layout.planar ? layout.samples : 1;
    for (int s = 0; s < planes; ++s) {
        for (std::uint32_t ty = 0; ty < layout.height; ty += tileHeight) {
            for (std::uint32_t tx = 0; tx < layout.width; tx += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, std::uint16_t(s)) < 0)
                    damaged(file, "a tile does not decode");
                const int columns = int(std::min(tileWidth, layout.width - tx));
                const int rows = int(std::min(tileHeight, layout.height - ty));
                for (int r = 0; r < rows; ++r)
                    out.put(tile.data() + std::ptrdiff_t(r) * std::ptrdiff_t(rowBytes), int(ty) + r, int(tx), columns,
                            layout, s);
            }
        }
    }
}

// Premultiplied inks back to their own amounts.
void unpremultiply(PixelImage& inks, const std::vector<std::uint8_t>& alpha)
{
    std::uint8_t* p = inks.data();
    for (std::size_t i = 0; i < alpha.size(); ++i, p += 4) {
        const int a = alpha[i];
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 4; ++c)
            p[c] = std::uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
    }
}

// The alphas of a width × height picture at the size `resize` makes, sampled as it samples
// the inks.
std::vector<std::uint8_t> resizedAlpha(const std::vector<std::uint8_t>& alpha, int width, const LinearResize& resize)
{
    std::vector<std::uint8_t> out(std::size_t(resize.width()) * std::size_t(resize.height()));
    // Two rows of alphas as four-byte pixels, the alpha in the first byte, for the resize's rows.
    std::vector<std::uint8_t> top(std::size_t(width) * 4, 0), bottom(top.size(), 0), row(std::size_t(resize.width()) * 4);
    const auto spread = [&](int y, std::vector<std::uint8_t>& to) {
        const std::uint8_t* a = alpha.data() + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x)
            to[std::size_t(x) * 4] = a[x];
    };
    for (int y = 0; y < resize.height(); ++y) {
        const auto [first, second] = resize.sourceRowsOf(y);
        spread(first, top);
        spread(second, bottom);
        resize.row(top.data(), bottom.data(), y, row.data());
        for (int x = 0; x < resize.width(); ++x)
            out[std::size_t(y) * std::size_t(resize.width()) + std::size_t(x)] = row[std::size_t(x) * 4];
    }
    return out;
}

} // namespace

std::optional<PixelImage> decodeCmykTiff(const QByteArray& bytes, int orientation, int maxEdge, QSize* fullSize)
{
    MemoryFile file{bytes.constData(), toff_t(bytes.size()), 0, {}};
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw CodecError("Could not decode the TIFF image: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    const std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("TIFF image", "r", &file, readFile, writeNothing,
                                                                  seekFile, closeNothing, sizeOf, mapFile, unmapNothing,
                                                                  options.get()));
    if (!tiff)
        return std::nullopt; // Qt's reader says what is wrong with it
    const std::optional<Layout> layout = cmykLayout(tiff.get());
    if (!layout)
        return std::nullopt;
    const long long pixels = (long long)layout->width * layout->height;
    if (pixels <= 0)
        damaged(file, "no size");
    // Five bytes a pixel at most (the picture and its alphas) stay within the byte budget.
    static_assert(decodePixelBudget * 5 <= decodeByteBudget);
    if (pixels > decodePixelBudget)
        throw CodecError(tooLarge(layout->width, layout->height));

    PixelImage image = PixelImage::uninitialized(int(layout->width), int(layout->height));
    std::vector<std::uint8_t> alpha(layout->samples == 5 ? std::size_t(pixels) : 0);
    const Samples out{image, alpha, int(layout->width)};
    if (TIFFIsTiled(tiff.get()))
        readTiles(tiff.get(), *layout, out, file);
    else
        readStrips(tiff.get(), *layout, out, file);
    if (layout->associated)
        unpremultiply(image, alpha);
    const QSize stored(image.width(), image.height());
    if (fullSize)
        *fullSize = orientationSwapsAxes(orientation) ? stored.transposed() : stored;
    // A reduced picture is converted once reduced, fewer pixels (the inks resized as a CMYK
    // JPEG's are by its decoder's scaling).
    const QSize target = reducedSize(stored, maxEdge);
    if (target != stored) {
        const LinearResize resize(stored.width(), stored.height(), target.width(), target.height());
        if (!alpha.empty())
            alpha = resizedAlpha(alpha, stored.width(), resize);
        image = resizeLinear(image, target.width(), target.height());
    }

    // Through the profile the file carries, else inks over white.
    srgbConversionFor(stillImageColourStatement(bytes), PixelModel::cmyk)->convert(image);
    if (!alpha.empty()) {
        std::uint8_t* p = image.data() + 3;
        for (std::uint8_t a : alpha) {
            *p = a;
            p += 4;
        }
    }
    return orientation == 1 ? image : applyOrientation(image, orientation);
}

} // namespace quilra
