#include "platform/codec/image_decode.h"

#include "platform/async/worker_pool.h"
#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/png_decode.h"
#include "platform/codec/probe_tiff.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/codec/tiff_cmyk_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace quilra {

namespace {

const char* qtFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png: return "png";
    case ImageFormat::gif: return "gif";
    case ImageFormat::webp: return "webp";
    case ImageFormat::tiff: return "tiff";
    default: return nullptr;
    }
}

const char* displayName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png: return "PNG";
    case ImageFormat::gif: return "GIF";
    case ImageFormat::webp: return "WebP";
    case ImageFormat::tiff: return "TIFF";
    default: return "JPEG";
    }
}

std::string tooLarge(long long width, long long height)
{
    return "Image too large to open (" + std::to_string(width) + " × " + std::to_string(height) + " pixels)";
}

void raiseReaderLimit()
{
    // Qt's default refuses images above 128 MB, about 34 megapixels of 8-bit RGBA; our own
    // pixel budget is checked first, and 16-bit images need twice the bytes.
    static const bool raised = [] {
        const int wanted = int(decodePixelBudget * 8 / (1024 * 1024)) + 64;
        if (QImageReader::allocationLimit() < wanted)
            QImageReader::setAllocationLimit(wanted);
        return true;
    }();
    (void)raised;
}

int bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4; // the usual 8-bit RGB(A) readers
    return std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// Reader formats that hold 8-bit channels in four bytes, so that the reader can write
// straight into the final buffer and the channels are put in order in place.
bool readsInPlace(QImage::Format format)
{
    return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 || format == QImage::Format_RGBA8888
        || format == QImage::Format_RGBX8888;
}

void toRgbaInPlace(PixelImage& image, QImage::Format format)
{
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)
        return;
    // An RGB32 reader need not write the top byte (the GIF reader leaves a cleared screen's
    // zero there); its pixels are opaque.
    const std::uint32_t opaque = format == QImage::Format_RGB32 ? 0xFF000000u : 0;
    // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
    std::uint8_t* const pixels = image.data();
    const int width = image.width();
    parallelRows(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = pixels + std::ptrdiff_t(y) * width * 4;
            for (int x = 0; x < width; ++x, p += 4) {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                v |= opaque;
                p[0] = std::uint8_t(v >> 16);
                p[1] = std::uint8_t(v >> 8);
                p[2] = std::uint8_t(v);
                p[3] = std::uint8_t(v >> 24);
            }
        }
    }, 64);
}

// The reader's own image as the result, its channels put in order in place, where it holds
// four-byte pixels in rows without padding; none otherwise. `image` must be the only
// holder of its pixels (the reader gone), so that nothing is copied.
std::optional<PixelImage> takeOver(QImage& image)
{
    const QImage::Format format = image.format();
    if ((format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)
        || image.bytesPerLine() != qsizetype(image.width()) * 4)
        return std::nullopt;
    auto* const bits = reinterpret_cast<std::uint8_t*>(image.bits());
    const int width = image.width(), height = image.height();
    auto holder = std::make_shared<QImage>(std::move(image));
    PixelImage out = PixelImage::adopt(std::shared_ptr<std::uint8_t[]>(std::move(holder), bits), width, height);
    toRgbaInPlace(out, format);
    return out;
}

// Copies a reader's image of any format into `out`, a few rows at a time so that no
// second full-size conversion is ever held.
void copyConverted(const QImage& source, PixelImage& out)
{
    constexpr int strip = 64;
    for (int y = 0; y < source.height(); y += strip) {
        const int rows = std::min(strip, source.height() - y);
        const QImage part = source.copy(0, y, source.width(), rows).convertToFormat(QImage::Format_RGBA8888);
        for (int r = 0; r < rows; ++r)
            std::memcpy(out.row(y + r), part.constScanLine(r), std::size_t(out.stride()));
    }
}

// Qt reads a GIF onto its logical screen, grown to the first frame where the screen has no
// size, while the size it reports beforehand can be that of the first frame alone: the
// larger of the two is what gets allocated, so it is what the budget checks.
QSize gifCanvasSize(const QByteArray& bytes, QSize reported)
{
    const ByteReader header(bytes, true);
    return QSize(std::max<int>(header.u16(6).value_or(0), reported.width()),
                 std::max<int>(header.u16(8).value_or(0), reported.height()));
}

PixelImage decodeWithQt(const QByteArray& bytes, ImageFormat format, int orientation)
{
    raiseReaderLimit();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::optional<QImageReader> readerHolder(std::in_place, &buffer, qtFormatName(format));
    QImageReader& reader = *readerHolder;
    reader.setAutoTransform(false);
    const QSize size = format == ImageFormat::gif ? gifCanvasSize(bytes, reader.size()) : reader.size();
    if (!size.isValid() || size.isEmpty())
        throw CodecError("Damaged " + std::string(displayName(format)) + " image: no size");
    const long long pixels = qint64(size.width()) * size.height();
    if (pixels > decodePixelBudget)
        throw CodecError(tooLarge(size.width(), size.height()));
    // Qt's GIF reader paints into an image of its own whatever it is given, in a format it
    // names nowhere beforehand: that image becomes the result.
    const bool gif = format == ImageFormat::gif;
    const QImage::Format readerFormat = reader.imageFormat();
    const bool inPlace = !gif && readsInPlace(readerFormat);
    if (pixels * 4 + (inPlace || gif ? 0 : pixels * bytesPerPixel(readerFormat)) > decodeByteBudget)
        throw CodecError(tooLarge(size.width(), size.height()));

    // The final buffer comes first; a reader of a four-byte format fills it directly.
    PixelImage out = gif ? PixelImage() : PixelImage::uninitialized(size.width(), size.height());
    QImage image;
    if (inPlace)
        image = QImage(out.data(), out.width(), out.height(), out.stride(), readerFormat);
    const std::uint8_t* const target = out.constData();
    if (!reader.read(&image))
        throw CodecError("Damaged " + std::string(displayName(format)) + " image: " +
                         reader.errorString().toStdString());
    if (image.size() != size)
        throw CodecError("Damaged " + std::string(displayName(format)) + " image: inconsistent size");
    readerHolder.reset(); // it may keep a reference to the image it read
    if (image.constBits() == target && target) {
        const QImage::Format read = image.format();
        image = QImage();
        toRgbaInPlace(out, read);
    } else if (std::optional<PixelImage> taken = takeOver(image)) {
        out = std::move(*taken);
    } else {
        if (out.isNull())
            out = PixelImage::uninitialized(size.width(), size.height());
        copyConverted(image, out);
        image = QImage();
    }
    return orientation == 1 ? out : applyOrientation(out, orientation);
}

} // namespace

ImageFormat sniffImageFormat(const QByteArray& bytes)
{
    if (sniff::isJpeg(bytes))
        return ImageFormat::jpeg;
    if (sniff::isPng(bytes))
        return ImageFormat::png;
    if (sniff::isGif(bytes))
        return ImageFormat::gif;
    if (sniff::isWebp(bytes))
        return ImageFormat::webp;
    if (sniff::isTiff(bytes)) {
        // A camera RAW file keeps a TIFF structure whose first image is a small preview:
        // decoding it as a TIFF would give that preview, not the photo.
        const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        return probeTiff(d, std::size_t(bytes.size())).cameraRaw ? ImageFormat::unknown : ImageFormat::tiff;
    }
    if (isHeifImage(bytes))
        return ImageFormat::heif;
    return ImageFormat::unknown;
}

std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, QSize* fullSize)
{
    const ImageFormat format = sniffImageFormat(bytes);
    if (format == ImageFormat::unknown)
        return std::nullopt;
    const int orientation = exifOrientation(bytes);
    PixelImage image;
    QSize full;
    SrgbConversionPtr jpegColour; // a JPEG's pixels are converted once reduced, fewer of them
    if (format == ImageFormat::jpeg) {
        image = decodeJpegUnconverted(
            bytes, orientation,
            [&](QSize upright) {
                full = upright;
                return maxEdge > 0 ? reducedSize(upright, maxEdge) : QSize();
            },
            nullptr, jpegColour);
    } else if (format == ImageFormat::png) {
        image = decodePng(bytes, orientation, maxEdge, &full);
        if (const SrgbConversionPtr colour = stillImageColour(bytes))
            colour->convert(image);
    } else if (format == ImageFormat::heif) {
        image = decodeHeif(bytes).value();
        full = QSize(image.width(), image.height());
    } else if (std::optional<PixelImage> cmyk = format == ImageFormat::tiff
                   ? decodeCmykTiff(bytes, orientation, maxEdge, &full)
                   : std::nullopt) {
        image = std::move(*cmyk);
    } else {
        image = decodeWithQt(bytes, format, orientation);
        full = QSize(image.width(), image.height());
        if (const SrgbConversionPtr colour = stillImageColour(bytes))
            colour->convert(image);
    }
    if (fullSize)
        *fullSize = full;
    const QSize target = reducedSize(full, maxEdge);
    if (image.width() != target.width() || image.height() != target.height())
        image = resizeLinear(image, target.width(), target.height());
    if (jpegColour)
        jpegColour->convert(image);
    return image;
}

std::optional<PixelImage> decode(const QByteArray& bytes)
{
    return decodeReduced(bytes, 0);
}

} // namespace quilra
