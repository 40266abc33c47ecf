#include "features/workspace/workspace_canvas_stand_in.h"

#include "overlay/overlay_composer.h"

#include <QPainter>

namespace quilra {

PreviewCanvasStandIn::PreviewCanvasStandIn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewCanvas"));
}

void PreviewCanvasStandIn::setInputs(PreviewCanvasInputs inputs)
{
    _in = std::move(inputs);
    update();
}

void PreviewCanvasStandIn::paintEvent(QPaintEvent*)
{
    if (_in.image.isNull())
        return;
    const QSizeF shape = _in.cropEditing ? QSizeF(_in.image.size()) : OverlayComposer::outputSize(_in.image, _in.crop);
    if (shape.isEmpty())
        return;
    const QSizeF fitted = shape.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    p.setClipRect(QRectF(QPointF(0, 0), fitted));
    if (_in.cropEditing) {
        p.drawImage(QRectF(QPointF(0, 0), fitted), _in.image);
        return;
    }
    OverlayPaintExtras extras;
    extras.guideMask = _in.guideMask;
    extras.showMaskGuides = _in.maskEditing && _in.guideMask.has_value();
    extras.showWatermarkHandles = _in.watermark.source != WatermarkSource::none && bool(_in.onWatermarkChanged);
    OverlayPreviewPainter painter({_in.image, _in.overlay, _in.exif, _in.crop, _in.adjust, _in.watermark,
                                   _in.watermarkImage, _in.notes, extras});
    painter.paint(p, fitted);
}

} // namespace quilra
