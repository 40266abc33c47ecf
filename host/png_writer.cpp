/*
 * Encodes QImages as 8-bit PNGs in memory with libpng, tuned for speed. writePng first narrows
 * RGBA images whose pixels are all opaque to RGB, or to grey when every pixel also has equal
 * channels, then picks the PNG colour type from the resulting QImage format. encode streams the
 * rows into a QByteArray through a write callback.
 */
#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace quilra {

namespace {

void appendData(png_structp png, png_bytep data, png_size_t length)
{
    // The I/O pointer is the QByteArray that encode passes to png_set_write_fn.
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp: this frame holds nothing that needs destroying.
bool encode(const QImage& image, int colorType, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng errors longjmp back to this setjmp, which destroys the structs and reports failure;
    // with no info struct yet, only the write struct is destroyed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, appendData, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

enum class Content { grey, opaque, translucent };

// Decoded stills arrive as RGBA whatever their file held; the PNG keeps only what is used.
Content contentOf(const QImage& rgba)
{
    bool grey = true;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            // The first pixel that is not fully opaque ends the scan, since alpha must then be
            // kept whatever the colours are.
            if (p[3] != 255)
                return Content::translucent;
            grey = grey && p[0] == p[1] && p[1] == p[2];
        }
    }
    return grey ? Content::grey : Content::opaque;
}

} // namespace

std::optional<QByteArray> writePng(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // Example: a 100×100 RGBA image that is all (10, 10, 10, 255) becomes Grayscale8, a quarter of
    // the bytes per pixel. The recursion stops because the converted format is no longer RGBA8888.
    if (image.format() == QImage::Format_RGBA8888) {
        switch (contentOf(image)) {
        case Content::grey: return writePng(image.convertToFormat(QImage::Format_Grayscale8));
        case Content::opaque: return writePng(image.convertToFormat(QImage::Format_RGB888));
        case Content::translucent: break;
        }
    }
    QImage pixels;
    int colorType;
    if (image.format() == QImage::Format_Grayscale8) {
        pixels = image;
        colorType = PNG_COLOR_TYPE_GRAY;
    } else if (image.hasAlphaChannel()) {
        pixels = image.convertToFormat(QImage::Format_RGBA8888);
        colorType = PNG_COLOR_TYPE_RGBA;
    } else {
        pixels = image.convertToFormat(QImage::Format_RGB888);
        colorType = PNG_COLOR_TYPE_RGB;
    }
    QByteArray bytes;
    // Half the raw pixel size is only a starting capacity; appendData grows the array if more is
    // needed.
    bytes.reserve(pixels.sizeInBytes() / 2);
    if (!encode(pixels, colorType, &bytes))
        return std::nullopt;
    return bytes;
}

} // namespace quilra
