/*
 * Builds the test pictures and encodes them into every still format and colour model a format can
 * hold, optionally embedding an ICC profile. colourFile dispatches by format to one writer per
 * format. JPEG goes through the project's encoder or libjpeg, PNG through PngSpec and buildPng,
 * and WebP by re-wrapping Qt's lossless output in an extended RIFF container. TIFF goes through
 * libtiff writing into a MemoryTiff, and HEIC through libheif. A writer returns an empty array for
 * a model its format cannot carry. The profile is spliced into the finished bytes for JPEG and
 * PNG, placed in an ICCP chunk for WebP, and handed to the library for TIFF and HEIF.
 */
#include "support/colour_files.h"

#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/colour_fixtures.h"
#include "support/crafted_files.h"
#include "support/png_builder.h"

#include <libheif/heif.h>
#include <tiffio.h>

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quilra::test {

namespace {

// Clamps to 0..255 so the picture formulas may run past the byte range; for example, x * 5 at x =
// 60 gives 300 and stores 255.
std::uint8_t byteAt(std::int64_t v)
{
    return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255));
}

// Three routes: RGB through encodeJpeg; grey through libjpeg with one component, the red byte of
// each pixel; CMYK through cmykJpeg from the raw four bytes a pixel. The alpha models give an
// empty array.
QByteArray jpegFile(PixelModel model, const PixelImage& pixels, const QByteArray& icc)
{
    QByteArray jpeg;
    if (model == PixelModel::rgb) {
        jpeg = encodeJpeg(pixels, 100);
    } else if (model == PixelModel::grey) {
        // One buffer reused for every row; the row callback fills it and returns a pointer into
        // it.
        std::vector<std::uint8_t> row(std::size_t(pixels.width()));
        jpeg = libjpegCompress(
            pixels.width(), pixels.height(), JCS_GRAYSCALE,
            [](jpeg_compress_struct& cinfo) {
                cinfo.input_components = 1;
                jpeg_set_defaults(&cinfo);
                jpeg_set_quality(&cinfo, 100, TRUE);
            },
            [&](int y) {
                for (int x = 0; x < pixels.width(); ++x)
                    row[std::size_t(x)] = pixels.pixel(x, y)[0];
                return row.data();
            });
    } else if (model == PixelModel::cmyk) {
        const std::vector<std::uint8_t> inks(pixels.constData(), pixels.constData() + pixels.byteCount());
        jpeg = cmykJpeg(inks, pixels.width(), pixels.height());
    } else {
        return {};
    }
    // Two chunks at least, each within a segment.
    return icc.isEmpty() ? jpeg : withJpegIcc(jpeg, icc, std::max<int>(2, int((icc.size() + 65518) / 65519)));
}

// PNG colour types 0, 4, 2 and 6 for grey, grey with alpha, RGB and RGBA; CMYK has no PNG type and
// gives an empty array.
QByteArray pngFile(PixelModel model, const PixelImage& pixels, const QByteArray& icc)
{
    PngSpec spec;
    spec.width = pixels.width();
    spec.height = pixels.height();
    int channels = 0;
    switch (model) {
    case PixelModel::grey:
        spec.colourType = 0;
        channels = 1;
        break;
    case PixelModel::greyAlpha:
        spec.colourType = 4;
        channels = 2;
        break;
    case PixelModel::rgb:
        spec.colourType = 2;
        channels = 3;
        break;
    case PixelModel::rgba:
        spec.colourType = 6;
        channels = 4;
        break;
    case PixelModel::cmyk:
        return {};
    }
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const std::uint8_t* p = pixels.pixel(x, y);
            // The grey models keep one level byte, the red one, since grey sits equally in red,
            // green and blue. With alpha they also keep the fourth byte. The colour models copy
            // the first three or four bytes as they lie.
            if (channels <= 2) {
                spec.samples.push_back(p[0]);
                if (channels == 2)
                    spec.samples.push_back(p[3]);
            } else {
                spec.samples.insert(spec.samples.end(), p, p + channels);
            }
        }
    }
    const QByteArray png = buildPng(spec);
    // The profile is inserted as an iCCP chunk by withPngIcc only after the whole PNG is built.
    return icc.isEmpty() ? png : withPngIcc(png, icc);
}

// A RIFF chunk: the four-character type, the data's size as a little-endian 32-bit number (padding
// not counted), the data, and a zero byte when the size is odd so the next chunk starts on an even
// offset. For example, 5 bytes of data give a 14-byte chunk whose size field reads 5.
QByteArray riffChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk = QByteArray(type, 4);
    const std::uint32_t n = std::uint32_t(data.size());
    chunk.append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
    chunk += data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

// The low three bytes of v, least significant first, the form VP8X uses for canvas sizes.
QByteArray le24(std::uint32_t v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8 & 0xFF) + char(v >> 16 & 0xFF);
}

// A lossless WebP of Qt's writer in an extended file that says whether it holds alpha.
QByteArray webpFile(PixelModel model, const PixelImage& pixels, const QByteArray& icc)
{
    // Only RGB and RGBA are written; other models give an empty array.
    if (model != PixelModel::rgb && model != PixelModel::rgba)
        return {};
    const bool alpha = model == PixelModel::rgba;
    QByteArray simple;
    QBuffer buffer(&simple);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);
    // Converted to ARGB32 or RGB32 so that Qt's writer sees alpha only in the RGBA case.
    if (!writer.write(toQImage(pixels).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)))
        throw std::runtime_error("cannot encode a test WebP");
    // Qt's output must be a simple file whose first chunk, at offset 12 after the RIFF header and
    // "WEBP", is VP8L; everything from offset 12 on is reused unchanged.
    if (simple.mid(12, 4) != "VP8L")
        throw std::runtime_error("unexpected WebP layout");
    // VP8X flag bits: 0x20 says an ICC profile is present, 0x10 says the image has alpha.
    const char flags = char((icc.isEmpty() ? 0 : 0x20) | (alpha ? 0x10 : 0));
    // Canvas width and height minus one, 24 bits each; a 64 × 48 picture stores 63 and 47.
    const QByteArray vp8x = QByteArray(1, flags) + QByteArray(3, '\0') + le24(std::uint32_t(pixels.width() - 1))
        + le24(std::uint32_t(pixels.height() - 1));
    // The ICCP chunk goes between VP8X and the image data. The outer RIFF size then counts "WEBP"
    // and every chunk after it.
    const QByteArray body = QByteArray("WEBP") + riffChunk("VP8X", vp8x)
        + (icc.isEmpty() ? QByteArray() : riffChunk("ICCP", icc)) + simple.mid(12);
    return riffChunk("RIFF", body);
}

// Photometric 1 (black is zero) for grey, 2 for RGB and RGBA, and 5 for CMYK. RGBA marks its
// fourth sample as unassociated alpha (extra sample 2). Grey with alpha gives an empty array.
// Strips are uncompressed, per TiffPicture's defaults.
QByteArray tiffFile(PixelModel model, const PixelImage& pixels, const QByteArray& icc)
{
    TiffPicture t;
    t.width = pixels.width();
    t.height = pixels.height();
    t.icc = icc;
    switch (model) {
    case PixelModel::grey:
        t.samples = 1;
        t.photometric = 1;
        break;
    case PixelModel::greyAlpha:
        return {};
    case PixelModel::rgb:
        t.samples = 3;
        t.photometric = 2;
        break;
    case PixelModel::rgba:
        t.samples = 4;
        t.photometric = 2;
        t.extraSamples = {2};
        break;
    case PixelModel::cmyk:
        t.samples = 4;
        t.photometric = 5;
        break;
    }
    // Grey takes one sample, the first byte of each pixel, which holds its level.
    t.data = tiffSamples(pixels, t.samples);
    return libtiffFile(t);
}

// A growing file in memory for libtiff to write.
struct MemoryTiff {
    QByteArray bytes;
    // Offset of the next read or write. A seek may put it past the end; a write there pads the gap
    // with zeros.
    toff_t position = 0;
};

// Copies only what lies between the position and the end of the bytes, nothing when the position
// is at or beyond the end, and advances the position by the amount copied.
tmsize_t readTiff(thandle_t h, void* out, tmsize_t n)
{
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t left = m->position < toff_t(m->bytes.size()) ? toff_t(m->bytes.size()) - m->position : 0;
    const toff_t take = std::min<toff_t>(toff_t(n), left);
    std::memcpy(out, m->bytes.constData() + m->position, std::size_t(take));
    m->position += take;
    return tmsize_t(take);
}

// Grows the array with zero bytes when a write reaches past the end. Always reports all n bytes as
// written.
tmsize_t writeTiff(thandle_t h, void* in, tmsize_t n)
{
    auto* m = static_cast<MemoryTiff*>(h);
    const qsizetype end = qsizetype(m->position) + qsizetype(n);
    if (end > m->bytes.size())
        m->bytes.resize(end, '\0');
    std::memcpy(m->bytes.data() + m->position, in, std::size_t(n));
    m->position = toff_t(end);
    return n;
}

// Treats SEEK_SET and SEEK_CUR as usual and any other value as relative to the end. The new offset
// is not limited to the current size.
toff_t seekTiff(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<MemoryTiff*>(h);
    m->position = whence == SEEK_SET ? offset
        : whence == SEEK_CUR         ? m->position + offset
                                     : toff_t(m->bytes.size()) + offset;
    return m->position;
}

// Nothing to release: the bytes stay in the MemoryTiff, for libtiffFile to return after TIFFClose.
int closeTiff(thandle_t)
{
    return 0;
}

toff_t sizeOfTiff(thandle_t h)
{
    return toff_t(static_cast<MemoryTiff*>(h)->bytes.size());
}

// Returning 0 reports that no memory mapping is available, so libtiff reads through readTiff.
int noMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void noUnmap(thandle_t, void*, toff_t)
{
}

// Collects libheif's output through a version-1 writer whose callback appends each block it is
// given to `out`.
QByteArray encodedHeif(heif_context* context)
{
    QByteArray out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &out);
    return out;
}

// Builds an interleaved 8-bit RGB or RGBA plane, copying the first three or four bytes of each
// source pixel. Each row starts at libheif's stride, which may exceed width × channels.
heif_image* heifImage(const PixelImage& pixels, bool alpha, const QByteArray& icc)
{
    heif_image* image = nullptr;
    const int w = pixels.width(), h = pixels.height();
    heif_image_create(w, h, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(plane + std::ptrdiff_t(y) * stride + x * channels, pixels.pixel(x, y), std::size_t(channels));
    if (!icc.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", icc.constData(), std::size_t(icc.size()));
    return image;
}

} // namespace

// Display names for test output; "?" for a value outside the enumeration.
const char* formatName(StillFormat format)
{
    switch (format) {
    case StillFormat::jpeg:
        return "JPEG";
    case StillFormat::png:
        return "PNG";
    case StillFormat::webp:
        return "WebP";
    case StillFormat::tiff:
        return "TIFF";
    case StillFormat::heif:
        return "HEIF";
    }
    return "?";
}

const char* modelName(PixelModel model)
{
    switch (model) {
    case PixelModel::grey:
        return "grey";
    case PixelModel::greyAlpha:
        return "grey + alpha";
    case PixelModel::rgb:
        return "RGB";
    case PixelModel::rgba:
        return "RGBA";
    case PixelModel::cmyk:
        return "CMYK";
    }
    return "?";
}

// The top quarter of rows holds five bands of the marked levels, each a fifth of the width; x * 5
// / width picks the band, so width 100 and x 45 give band 2, level 128. Below, the level rises
// across each row from 0 to 255, shifted by one per row and wrapping at 256.
PixelImage greyPicture(int width, int height)
{
    static const int marked[] = {32, 64, 128, 192, 240};
    PixelImage out = PixelImage::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The marked levels in the top rows, a smooth wedge below them.
            const int v = y < height / 4 ? marked[x * 5 / width] : (x * 255 / std::max(1, width - 1) + y) % 256;
            std::uint8_t* p = out.pixel(x, y);
            // All three colour bytes are equal and the pixel is opaque, the way grey is held.
            p[0] = p[1] = p[2] = std::uint8_t(v);
            p[3] = 255;
        }
    }
    return out;
}

// In the top quarter, the left half is pure cyan (C 255, no other ink) and the right half is black
// 128 alone. Below, each ink is a ramp clamped by byteAt; at x 10, y 20 the inks are C 50, M 140,
// Y 170, K 60.
PixelImage cmykPicture(int width, int height)
{
    PixelImage out = PixelImage::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.pixel(x, y);
            if (y < height / 4) { // pure cyan, then half black
                const bool cyan = x < width / 2;
                p[0] = cyan ? 255 : 0;
                p[1] = p[2] = 0;
                p[3] = cyan ? 0 : 128;
                continue;
            }
            p[0] = byteAt(x * 5);
            p[1] = byteAt(y * 7);
            p[2] = byteAt(200 - x * 3);
            p[3] = byteAt((x + y) * 2);
        }
    }
    return out;
}

// Alpha rises in raster order from 0 at the first pixel to 255 at the last: pixel index × 255 /
// (count − 1). A 4 × 2 image gives 0, 36, 72, … 255. The max with 1 keeps a one-pixel image from
// dividing by zero.
PixelImage withAlphaRamp(const PixelImage& image)
{
    PixelImage out = image.copy();
    const int n = std::max(1, image.width() * image.height() - 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.pixel(x, y)[3] = std::uint8_t((y * image.width() + x) * 255 / n);
    return out;
}

QByteArray colourFile(StillFormat format, PixelModel model, const PixelImage& pixels, const QByteArray& icc)
{
    switch (format) {
    case StillFormat::jpeg:
        return jpegFile(model, pixels, icc);
    case StillFormat::png:
        return pngFile(model, pixels, icc);
    case StillFormat::webp:
        return webpFile(model, pixels, icc);
    case StillFormat::tiff:
        return tiffFile(model, pixels, icc);
    case StillFormat::heif:
        // The model check is made here because heifFile takes only an alpha flag.
        if (model != PixelModel::rgb && model != PixelModel::rgba)
            return {};
        return heifFile(pixels, model == PixelModel::rgba, icc);
    }
    return {};
}

// Copies the first `samples` bytes of each four-byte pixel in raster order, so `samples` cannot
// usefully exceed 4.
std::vector<std::uint8_t> tiffSamples(const PixelImage& image, int samples)
{
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(image.width()) * std::size_t(image.height()) * std::size_t(samples));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.insert(out.end(), image.pixel(x, y), image.pixel(x, y) + samples);
    return out;
}

// Rises evenly from 0 on row 0 to 255 on the last row; height 5 gives 0, 63, 127, 191, 255, and
// height 1 gives 0.
std::uint8_t cmykTiffAlpha(int y, int height)
{
    return std::uint8_t(y * 255 / std::max(1, height - 1));
}

// extraSample 0 gives four samples and no alpha; any other value adds a fifth sample holding the
// row's alpha. With associated alpha each ink is premultiplied and rounded: ink 200 at alpha 128
// stores (200 × 128 + 127) / 255 = 100.
TiffPicture cmykTiffPicture(const PixelImage& inks, int extraSample)
{
    TiffPicture t;
    t.width = inks.width();
    t.height = inks.height();
    t.photometric = PHOTOMETRIC_SEPARATED;
    t.samples = extraSample == 0 ? 4 : 5;
    if (extraSample != 0)
        t.extraSamples = {std::uint16_t(extraSample)};
    for (int y = 0; y < inks.height(); ++y) {
        const int a = extraSample == 0 ? 255 : cmykTiffAlpha(y, inks.height());
        for (int x = 0; x < inks.width(); ++x) {
            const std::uint8_t* p = inks.pixel(x, y);
            for (int c = 0; c < 4; ++c)
                t.data.push_back(std::uint8_t(extraSample == EXTRASAMPLE_ASSOCALPHA ? (p[c] * a + 127) / 255 : p[c]));
            if (extraSample != 0)
                t.data.push_back(std::uint8_t(a));
        }
    }
    return t;
}

QByteArray libtiffFile(const TiffPicture& t)
{
    MemoryTiff file;
    // All output goes into `file.bytes` through the callbacks above.
    TIFF* tiff = TIFFClientOpen("test", "w", &file, readTiff, writeTiff, seekTiff, closeTiff, sizeOfTiff, noMap, noUnmap);
    if (!tiff)
        throw std::runtime_error("libtiff cannot write");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(t.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(t.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, t.photometric);
    // With separate planes each sample lies in a plane of its own, so the write loops below run
    // once per sample.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, t.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, t.compression);
    if (!t.extraSamples.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(t.extraSamples.size()), t.extraSamples.data());
    if (t.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (!t.icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(t.icc.size()), t.icc.constData());
    // Contiguous data is written in one pass with all samples of each pixel together; planar data
    // takes one pass per sample, one byte a pixel. Planar RGBA therefore makes four passes.
    const int planes = t.planar ? t.samples : 1;
    const int perPixel = t.planar ? 1 : t.samples;
    // The samples of plane `plane` (all of them when contiguous) of pixel (x, y).
    const auto sample = [&](int x, int y, int plane, int i) {
        return t.data[(std::size_t(y) * std::size_t(t.width) + std::size_t(x)) * std::size_t(t.samples)
                      + std::size_t(t.planar ? plane : i)];
    };
    bool ok = true;
    // Tiles are written at full size, so the parts of edge tiles reaching past the picture carry
    // zeros.
    if (t.tileSize > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(t.tileSize));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(t.tileSize));
        std::vector<std::uint8_t> tile(std::size_t(t.tileSize) * std::size_t(t.tileSize) * std::size_t(perPixel));
        for (int plane = 0; plane < planes; ++plane) {
            for (int ty = 0; ty < t.height; ty += t.tileSize) {
                for (int tx = 0; tx < t.width; tx += t.tileSize) {
                    // Cleared before each tile, so the area outside the picture holds zeros and
                    // not the previous tile's samples.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(t.height, ty + t.tileSize); ++y)
                        for (int x = tx; x < std::min(t.width, tx + t.tileSize); ++x)
                            for (int i = 0; i < perPixel; ++i)
                                tile[(std::size_t(y - ty) * std::size_t(t.tileSize) + std::size_t(x - tx)) * std::size_t(perPixel)
                                     + std::size_t(i)] = sample(x, y, plane, i);
                    // Once a write fails, ok stays false and short-circuits the later writes, but
                    // the loops still run to their end.
                    ok = ok
                        && TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(plane))
                            >= 0;
                }
            }
        }
    } else {
        // TIFFWriteScanline takes rows in increasing order, so each plane is written top to bottom
        // before the next plane starts.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     t.rowsPerStrip > 0 ? std::uint32_t(t.rowsPerStrip) : TIFFDefaultStripSize(tiff, 0));
        std::vector<std::uint8_t> row(std::size_t(t.width) * std::size_t(perPixel));
        for (int plane = 0; plane < planes; ++plane) {
            for (int y = 0; y < t.height; ++y) {
                for (int x = 0; x < t.width; ++x)
                    for (int i = 0; i < perPixel; ++i)
                        row[std::size_t(x) * std::size_t(perPixel) + std::size_t(i)] = sample(x, y, plane, i);
                ok = ok && TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)) >= 0;
            }
        }
    }
    // Closed before ok is checked, so the handle is released on either path. The bytes are taken
    // only after the close has finished writing the file.
    TIFFClose(tiff);
    if (!ok)
        throw std::runtime_error("libtiff failed to write the picture");
    return file.bytes;
}

// Gives an empty array when libheif has no HEVC encoder. The main picture is encoded at quality
// 100. A thumbnail goes through the same encoder as an opaque RGB picture with no profile.
QByteArray heifFile(const PixelImage& image, bool alpha, const QByteArray& icc, const PixelImage* thumbnail)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return {};
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 100);
    heif_image* picture = heifImage(image, alpha, icc);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, picture, encoder, nullptr, &handle);
    if (thumbnail) {
        heif_image* small = heifImage(*thumbnail, false, {});
        // The box a pixel smaller than the thumbnail: libheif writes none of a size that fits.
        heif_context_encode_thumbnail(context, small, handle, encoder, nullptr,
                                      std::max(thumbnail->width(), thumbnail->height()) - 1, nullptr);
        heif_image_release(small);
    }
    // The output is taken before anything is released. The handle, picture, encoder and context
    // are freed in the reverse of their creation order.
    const QByteArray out = encodedHeif(context);
    heif_image_handle_release(handle);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// Asks libjpeg for CMYK output and decodes straight into the rows of a four-byte-a-pixel image,
// one scanline at a time.
PixelImage jpegCmykSamples(const QByteArray& jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    PixelImage out = PixelImage::uninitialized(int(cinfo.output_width), int(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.row(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Read before the decompressor is finished and destroyed. When an Adobe marker was seen, every
    // byte becomes 255 minus itself, so a stored 0 reads as full ink 255.
    const bool inverted = cinfo.saw_Adobe_marker;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (inverted) {
        for (std::size_t i = 0; i < out.byteCount(); ++i)
            out.data()[i] = std::uint8_t(255 - out.data()[i]);
    }
    return out;
}

} // namespace quilra::test
