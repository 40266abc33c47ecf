/*
 * Encodes a PixelImage through Qt's image writer into memory, converting it to 32-bit RGB first so
 * the output carries no alpha, and throws when the writer fails.
 */
#include "support/qt_encode.h"

#include "platform/codec/qimage_bridge.h"

#include <QBuffer>
#include <QImageWriter>

#include <stdexcept>

namespace quilra::test {

QByteArray encodeWithQt(const PixelImage& image, const char* format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(toQImage(image).convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error("cannot encode a test image");
    return out;
}

} // namespace quilra::test
