#include "platform/codec/image_decode.h"

#include "platform/codec/jpeg_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>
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

PixelImage decodeWithQt(const QByteArray& bytes, ImageFormat format, int orientation)
{
    raiseReaderLimit();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormatName(format));
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > decodePixelBudget)
        throw CodecError(tooLarge(size.width(), size.height()));
    QImage image;
    if (!reader.read(&image))
        throw CodecError("Damaged " + std::string(displayName(format)) + " image: " +
                         reader.errorString().toStdString());
    return applyOrientation(fromQImage(image), orientation);
}

} // namespace

ImageFormat sniffImageFormat(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return ImageFormat::jpeg;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return ImageFormat::png;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return ImageFormat::gif;
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        return ImageFormat::webp;
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0)) {
        // A camera RAW file keeps a TIFF structure whose first image is a small preview:
        // decoding it as a TIFF would give that preview, not the photo.
        return probeTiff(d, n).cameraRaw ? ImageFormat::unknown : ImageFormat::tiff;
    }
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
    if (format == ImageFormat::jpeg) {
        image = decodeJpeg(bytes, orientation, [&](QSize upright) {
            full = upright;
            return maxEdge > 0 ? reducedSize(upright, maxEdge) : QSize();
        });
    } else {
        image = decodeWithQt(bytes, format, orientation);
        full = QSize(image.width(), image.height());
    }
    if (fullSize)
        *fullSize = full;
    const QSize target = reducedSize(full, maxEdge);
    if (image.width() != target.width() || image.height() != target.height())
        image = resizeLinear(image, target.width(), target.height());
    return image;
}

std::optional<PixelImage> decode(const QByteArray& bytes)
{
    return decodeReduced(bytes, 0);
}

} // namespace quilra
