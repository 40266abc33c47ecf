/*
 * Lets PixelImage and QImage share pixels. Each toQImage overload wraps the pixels in a QImage
 * whose cleanup function deletes a heap PixelImage holding them. newPooledQImage uses the same
 * scheme over a pool block. fromQImage converts to RGBA8888 and hands the rows to
 * PixelImage::fromRgba.
 */
#include "platform/codec/qimage_bridge.h"

#include "platform/memory/large_buffer.h"

namespace quilra {

QImage toQImage(const PixelImage& image)
{
    if (image.isNull())
        return {};
    // The heap copy keeps the pixels alive until Qt calls the cleanup function.
    auto* keeper = new PixelImage(image);
    return QImage(
        keeper->constData(), keeper->width(), keeper->height(), keeper->stride(), QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<PixelImage*>(info); }, keeper);
}

QImage toQImage(PixelImage&& image)
{
    // When another PixelImage shares the pixels, writing in place would change that copy too, so
    // the read-only wrapper is used.
    if (image.isNull() || image.isShared())
        return toQImage(static_cast<const PixelImage&>(image));
    auto* keeper = new PixelImage(std::move(image));
    return QImage(
        keeper->data(), keeper->width(), keeper->height(), keeper->stride(), QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<PixelImage*>(info); }, keeper);
}

QImage newPooledQImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid)
        return {};
    const qsizetype bits = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits: width 3 at 24 bits per pixel gives (72 + 31) / 32 × 4 = 12
    // bytes.
    const qsizetype bytesPerLine = (qsizetype(width) * bits + 31) / 32 * 4;
    auto* block = new LargeBlock(allocateLarge(std::size_t(bytesPerLine) * std::size_t(height)));
    QImage image(
        static_cast<uchar*>(block->data), width, height, bytesPerLine, format,
        [](void* info) {
            auto* b = static_cast<LargeBlock*>(info);
            releaseLarge(*b);
            delete b;
        },
        block);
    // A null image leaves the block with no owner, so it goes back to the pool here.
    if (image.isNull()) {
        releaseLarge(*block);
        delete block;
    }
    return image;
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
