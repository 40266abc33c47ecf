#include "platform/codec/qimage_bridge.h"

namespace quilra {

QImage toQImage(const PixelImage& image)
{
    if (image.isNull())
        return {};
    auto* keeper = new PixelImage(image);
    return QImage(
        keeper->constData(), keeper->width(), keeper->height(), keeper->stride(), QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<PixelImage*>(info); }, keeper);
}

PixelImage fromQImage(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ? image
                                                                   : image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return {};
    return PixelImage::fromRgba(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine());
}

} // namespace quilra
