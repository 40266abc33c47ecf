/*
 * Paints the current photo as it will be exported, fitted and centred, while the interactive
 * canvas is absent. setInputs stores the inputs and drops the cached proxy when the image identity
 * changes. Each paint first calls requestProxy, which builds or reuses a copy of the photo at the
 * canvas's device-pixel size. It then draws that proxy, plain while cropping, or otherwise through
 * OverlayPreviewPainter with the overlay, adjustments, watermark and mask guides.
 */
#include "features/workspace/workspace_canvas_stand_in.h"

#include "overlay/overlay_composer.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace quilra {

namespace {

// A reduced copy of a 32-bit image: each output pixel averages four source pixels spread over
// its footprint, per byte (so any 32-bit channel order works). It costs the output's pixels
// only, where a smooth scale of a camera-sized photo takes a large part of a second.
QImage reduced(const QImage& image, QSize size)
{
    // Images of any other depth fall back to Qt's smooth scaling.
    if (image.depth() != 32)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, image.format());
    // Source pixels per output pixel: 4000 wide into 1000 gives sx = 4.
    const double sx = double(image.width()) / size.width();
    const double sy = double(image.height()) / size.height();
    // Truncates and clamps to [0, n − 1], so no sample passes the last row or column.
    auto index = [](double v, int n) { return std::min(n - 1, std::max(0, int(v))); };
    std::vector<int> left(std::size_t(size.width()));
    std::vector<int> right(std::size_t(size.width()));
    for (int x = 0; x < size.width(); ++x) {
        // Samples are taken at a quarter and at three quarters of each output column's footprint.
        // With sx = 4, column 10 reads source columns 41 and 43, which are stored as byte offsets
        // (× 4).
        left[std::size_t(x)] = index((x + 0.25) * sx, image.width()) * 4;
        right[std::size_t(x)] = index((x + 0.75) * sx, image.width()) * 4;
    }
    for (int y = 0; y < size.height(); ++y) {
        const uchar* top = image.constScanLine(index((y + 0.25) * sy, image.height()));
        const uchar* bottom = image.constScanLine(index((y + 0.75) * sy, image.height()));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int l = left[std::size_t(x)];
            const int r = right[std::size_t(x)];
            for (int c = 0; c < 4; ++c)
                line[x * 4 + c] = uchar((top[l + c] + top[r + c] + bottom[l + c] + bottom[r + c] + 2) / 4);
        }
    }
    return out;
}

} // namespace

PreviewCanvasStandIn::PreviewCanvasStandIn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewCanvas"));
}

void PreviewCanvasStandIn::setInputs(Inputs inputs)
{
    // Compared before the move, because the move overwrites _in.
    const bool newImage = inputs.image.cacheKey() != _in.image.cacheKey();
    _in = std::move(inputs);
    if (newImage) {
        // A new image voids the proxy; the next paint rebuilds it.
        _proxy = QImage();
        _proxyOf = 0;
    }
    update();
}

void PreviewCanvasStandIn::resizeEvent(QResizeEvent*)
{
    // The repaint lets requestProxy build a proxy that fits the new size.
    update();
}

void PreviewCanvasStandIn::requestProxy()
{
    if (_in.image.isNull() || width() <= 0 || height() <= 0)
        return;
    // The photo is fitted, keeping its aspect, into the widget's device pixels, and is at least 1
    // × 1. A 6000 × 4000 photo in an 800 × 600 widget at ratio 2 gives 1600 × 1067.
    const QSize target = (QSizeF(_in.image.size()).scaled(QSizeF(size()) * devicePixelRatioF(), Qt::KeepAspectRatio))
                             .toSize()
                             .expandedTo(QSize(1, 1));
    // When the target reaches the photo's size on either side, the photo itself is used unreduced.
    if (target.width() >= _in.image.width() || target.height() >= _in.image.height()) {
        _proxy = _in.image;
        _proxyOf = _in.image.cacheKey();
        _proxySize = _in.image.size();
        return;
    }
    // Reused when it was made from this same image at this same size.
    if (_proxyOf == _in.image.cacheKey() && _proxySize == target)
        return;
    _proxy = reduced(_in.image, target);
    _proxyOf = _in.image.cacheKey();
    _proxySize = target;
}

void PreviewCanvasStandIn::paintEvent(QPaintEvent*)
{
    // Made here, once the canvas has its real size, and again only after a resize.
    requestProxy();
    if (_in.image.isNull() || _proxy.isNull())
        return;
    // While cropping, the whole image is shown; otherwise the frame takes the output size composed
    // from the crop.
    const QSizeF shape = _in.cropEditing ? QSizeF(_in.image.size()) : OverlayComposer::outputSize(_in.image, _in.crop);
    if (shape.isEmpty())
        return;
    // For example, a 3:2 shape in an 800 × 800 widget fits as 800 × 533.33, set 133.33 down from
    // the top.
    const QSizeF fitted = shape.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    // Keeps the overlay painter inside the fitted frame.
    p.setClipRect(QRectF(QPointF(0, 0), fitted));
    if (_in.cropEditing) {
        p.drawImage(QRectF(QPointF(0, 0), fitted), _proxy);
        return;
    }
    OverlayPaintExtras extras;
    extras.guideMask = _in.guideMask;
    // Mask guides show only while masks are being edited and a guide mask was chosen.
    extras.showMaskGuides = _in.maskEditing && _in.guideMask.has_value();
    // Watermark handles need both the drag permission and a watermark source.
    extras.showWatermarkHandles = _in.logoDragAllowed && _in.watermark.source != WatermarkSource::none;
    OverlayPreviewPainter painter({_proxy, _in.overlay, _in.exif, _in.crop, _in.adjust, _in.watermark,
                                   _in.watermarkImage, _in.notes, extras});
    painter.paint(p, fitted);
}

} // namespace quilra
