#include "features/workspace/preview_canvas.h"

#include "features/workspace/canvas/canvas_gesture.h"
#include "features/workspace/crop_edit_painter.h"
#include "overlay/overlay_composer.h"

#include <QEventPoint>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <variant>

namespace quilra {

namespace {

// A wheel notch (120 angle units) scrolls as far as 40 pixels of a touchpad.
constexpr double pixelsPerNotch = 40;
constexpr double angleUnitsPerNotch = 120;

Qt::CursorShape cursorFor(std::optional<CanvasDragKind> kind)
{
    if (!kind)
        return Qt::ArrowCursor;
    switch (*kind) {
    case CanvasDragKind::maskCenter:
    case CanvasDragKind::maskRadius:
    case CanvasDragKind::maskLinearStart:
    case CanvasDragKind::maskLinearEnd:
    case CanvasDragKind::maskLinearMove:
        return Qt::PointingHandCursor;
    case CanvasDragKind::wmMove:
    case CanvasDragKind::cropPan:
        return Qt::SizeAllCursor;
    case CanvasDragKind::wmResize:
    case CanvasDragKind::resizeTl:
    case CanvasDragKind::resizeBr:
        return Qt::SizeFDiagCursor;
    case CanvasDragKind::resizeTr:
    case CanvasDragKind::resizeBl:
        return Qt::SizeBDiagCursor;
    case CanvasDragKind::cropZoom:
        return Qt::ArrowCursor;
    }
    return Qt::ArrowCursor;
}

struct TouchSummary {
    int count = 0;
    QPointF focal;
    double span = 0; // mean distance of the points from the focal point
};

TouchSummary summarise(const QList<QEventPoint>& points)
{
    TouchSummary s;
    for (const QEventPoint& p : points) {
        if (p.state() == QEventPoint::Released)
            continue;
        s.focal += p.position();
        ++s.count;
    }
    if (s.count == 0)
        return s;
    s.focal /= s.count;
    for (const QEventPoint& p : points) {
        if (p.state() != QEventPoint::Released)
            s.span += std::hypot(p.position().x() - s.focal.x(), p.position().y() - s.focal.y());
    }
    s.span /= s.count;
    return s;
}

// A device-pixel copy of something painted, valid for one key, size and device scale.
struct CanvasLayer {
    std::uint64_t key = 0;
    QSize device;
    double scale = 0;
    QImage image;
};

// Brings `layer` up to date for `key`: unless it already is, it is repainted with `paint`
// over a transparent image of `device` pixels. False when no image could be made.
bool refreshLayer(CanvasLayer& layer, QSize device, double scale, const QSizeF& size, std::uint64_t key,
                  const std::function<void(QPainter&)>& paint)
{
    if (!layer.image.isNull() && layer.key == key && layer.device == device && layer.scale == scale)
        return true;
    if (layer.image.size() != device || layer.image.format() != QImage::Format_ARGB32_Premultiplied)
        layer.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    if (layer.image.isNull())
        return false;
    layer.image.setDevicePixelRatio(scale);
    layer.image.fill(Qt::transparent);
    {
        QPainter lp(&layer.image);
        lp.setClipRect(QRectF(QPointF(0, 0), size));
        paint(lp);
    }
    layer.key = key;
    layer.device = device;
    layer.scale = scale;
    return true;
}

} // namespace

struct PreviewCanvas::State {
    Inputs in;
    CropChanged onCrop;
    WatermarkChanged onWatermark;
    MaskChanged onMask;
    GestureEnded onEnd;

    std::variant<std::monostate, OverlayPreviewPainter, CropEditPainter> painter;
    CanvasGesture gesture;

    // Device-pixel copies of what was last painted, so a repaint that changes nothing (an
    // expose, a notice fading over the canvas) is one copy. While cropping only the adjusted
    // photo is kept: a crop drag repaints just the frame over it.
    CanvasLayer layer;
    // Outside crop editing, the photo part of the picture (photo, masks, vignette) on its
    // own: a caption keystroke or a logo drag repaints only what goes over it.
    CanvasLayer photoLayer;
    // Keys of the layer: odd for the whole picture, advanced whenever the painter paints
    // something else; even for the adjusted photo of crop editing.
    std::uint64_t painterGeneration = 1;
    std::uint64_t photoGeneration = 2;
    // Key of photoLayer, advanced whenever the photo part changes.
    std::uint64_t overlayPhotoGeneration = 1;

    // Which input drives the gesture in progress; the others are ignored until it ends.
    enum class Source { none, mouse, touch, nativePinch } source = Source::none;
    int touchCount = 0;
    double touchStartSpan = 0;
    double nativeScale = 1;

    bool logoActive() const { return in.logoDragAllowed && onWatermark != nullptr; }
    bool maskActive() const { return in.maskEditing && in.guideMask.has_value() && onMask != nullptr; }
};

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent), _d(std::make_unique<State>())
{
    setObjectName(QStringLiteral("previewCanvas"));
    setAccessibleName(QStringLiteral("Photo preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, true);
}

PreviewCanvas::~PreviewCanvas() = default;

const PreviewCanvas::Inputs& PreviewCanvas::inputs() const
{
    return _d->in;
}

void PreviewCanvas::setInputs(Inputs inputs)
{
    if (inputs.image.isNull())
        inputs.image = _d->in.image;
    const QRectF before = canvasRect();
    _d->in = std::move(inputs);
    _rebuildPainter(before);
}

void PreviewCanvas::setOnCropChanged(CropChanged callback)
{
    _d->onCrop = std::move(callback);
}

void PreviewCanvas::setOnWatermarkChanged(WatermarkChanged callback)
{
    _d->onWatermark = std::move(callback);
    _rebuildPainter(canvasRect());
}

void PreviewCanvas::setOnMaskChanged(MaskChanged callback)
{
    _d->onMask = std::move(callback);
}

void PreviewCanvas::setOnGestureEnd(GestureEnded callback)
{
    _d->onEnd = std::move(callback);
}

QSizeF PreviewCanvas::shownShape() const
{
    const QImage& image = _d->in.image;
    if (image.isNull())
        return {};
    return _d->in.cropEditing ? QSizeF(image.size()) : OverlayComposer::outputSize(image, _d->in.crop);
}

QRectF PreviewCanvas::canvasRect() const
{
    const QSizeF shape = shownShape();
    if (!(shape.width() > 0) || !(shape.height() > 0) || width() <= 0 || height() <= 0)
        return {};
    const QSizeF fitted = shape.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // The top-left corner on a whole device pixel keeps the photo sharp.
    const double dpr = devicePixelRatioF();
    const double left = std::round((width() - fitted.width()) / 2 * dpr) / dpr;
    const double top = std::round((height() - fitted.height()) / 2 * dpr) / dpr;
    return QRectF(QPointF(left, top), fitted);
}

QSize PreviewCanvas::sizeHint() const
{
    return {640, 480};
}

void PreviewCanvas::_rebuildPainter(const QRectF& before)
{
    State& d = *_d;
    bool changed = false;
    if (d.in.image.isNull()) {
        changed = !std::holds_alternative<std::monostate>(d.painter);
        d.painter = std::monostate{};
    } else if (d.in.cropEditing) {
        CropEditPainter next(d.in.image, d.in.crop, d.in.adjust);
        const auto* previous = std::get_if<CropEditPainter>(&d.painter);
        changed = !previous || next.shouldRepaint(*previous);
        if (!previous || previous->photo().cacheKey() != next.photo().cacheKey()
            || !(previous->adjust() == next.adjust()))
            d.photoGeneration += 2;
        d.painter = std::move(next);
    } else {
        OverlayPaintExtras extras;
        extras.guideMask = d.in.guideMask;
        extras.showMaskGuides = d.in.maskEditing && d.in.guideMask.has_value();
        extras.showWatermarkHandles = d.in.watermark.source != WatermarkSource::none && d.logoActive();
        OverlayPreviewPainter next({d.in.image, d.in.overlay, d.in.exif, d.in.crop, d.in.adjust, d.in.watermark,
                                    d.in.watermarkImage, d.in.notes, extras});
        const auto* previous = std::get_if<OverlayPreviewPainter>(&d.painter);
        changed = !previous || next.shouldRepaint(*previous);
        if (!previous || !next.samePhoto(*previous))
            ++d.overlayPhotoGeneration;
        d.painter = std::move(next);
    }
    if (changed)
        d.painterGeneration += 2;
    if (changed || canvasRect() != before)
        update();
}

CanvasScene PreviewCanvas::_scene() const
{
    const State& d = *_d;
    const QRectF rect = canvasRect();
    CanvasScene s;
    s.origin = rect.topLeft();
    s.canvas = rect.size();
    s.photo = QSizeF(d.in.image.size());
    s.crop = d.in.crop;
    s.watermark = d.in.watermark;
    const QImage& logo = d.in.watermarkImage;
    s.logoAspect = logo.height() > 0 ? double(logo.width()) / logo.height() : 1.0;
    s.hasLogo = !logo.isNull() && d.in.watermark.source != WatermarkSource::none;
    s.logoActive = d.logoActive();
    s.guideMask = d.in.guideMask;
    s.maskActive = d.maskActive();
    s.cropEditing = d.in.cropEditing;
    return s;
}

bool PreviewCanvas::_startGesture(QPointF at, int pointers)
{
    if (!canvasRect().contains(at))
        return false;
    _d->gesture.start(_scene(), at, pointers);
    return _d->gesture.kind().has_value();
}

void PreviewCanvas::_stepGesture(QPointF at, double scale)
{
    const CanvasEdit edit = _d->gesture.update(_scene(), at, scale);
    _deliver(edit);
}

void PreviewCanvas::_endGesture()
{
    _d->source = State::Source::none;
    if (_d->gesture.end() && _d->onEnd)
        _d->onEnd();
}

void PreviewCanvas::_deliver(const CanvasEdit& edit)
{
    // Each callback gets its own copy of the function: a callback may replace it.
    if (edit.crop) {
        if (CropChanged f = _d->onCrop)
            f(*edit.crop);
    } else if (edit.watermark) {
        if (WatermarkChanged f = _d->onWatermark)
            f(*edit.watermark);
    } else if (edit.mask) {
        if (MaskChanged f = _d->onMask)
            f(*edit.mask);
    }
}

void PreviewCanvas::_updateHoverCursor(QPointF at)
{
    std::optional<CanvasDragKind> kind;
    if (canvasRect().contains(at))
        kind = CanvasGesture::hitTest(_scene(), at, 1);
    setCursor(cursorFor(kind));
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    const QRectF rect = canvasRect();
    if (rect.isEmpty() || std::holds_alternative<std::monostate>(_d->painter)) {
        _d->layer = {};
        _d->photoLayer = {};
        return;
    }
    QPainter p(this);
    p.translate(rect.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), rect.size()));
    const QSizeF size = rect.size();
    if (const auto* crop = std::get_if<CropEditPainter>(&_d->painter)) {
        _paintLayer(p, size, _d->photoGeneration, [&](QPainter& lp) { crop->paintPhoto(lp, size); });
        crop->paintFrame(p, size);
    } else if (const auto* overlay = std::get_if<OverlayPreviewPainter>(&_d->painter)) {
        const std::uint64_t photoKey = _d->overlayPhotoGeneration;
        _paintLayer(p, size, _d->painterGeneration, [&](QPainter& lp) { overlay->paint(lp, size); },
                    [&](QImage& target) {
                        CanvasLayer& photo = _d->photoLayer;
                        if (!refreshLayer(photo, target.size(), target.devicePixelRatio(), size, photoKey,
                                           [&](QPainter& pp) { overlay->paintPhoto(pp, size); }))
                            return false;
                        // The picture starts as a copy of its photo part, then gets what goes over it.
                        std::memcpy(target.bits(), photo.image.constBits(), std::size_t(target.sizeInBytes()));
                        QPainter lp(&target);
                        lp.setClipRect(QRectF(QPointF(0, 0), size));
                        overlay->paintDecorations(lp, size);
                        return true;
                    });
    }
}

void PreviewCanvas::_paintLayer(QPainter& p, const QSizeF& size, std::uint64_t key,
                                const std::function<void(QPainter&)>& paint,
                                const std::function<bool(QImage&)>& build)
{
    const QTransform t = p.deviceTransform();
    const double scale = t.m11();
    if (t.type() > QTransform::TxScale || scale != t.m22() || !(scale > 0)) {
        paint(p); // rotated or sheared: no pixel-exact copy to keep
        return;
    }
    const QSize device(std::max(1, int(std::ceil(size.width() * scale - 1e-6))),
                       std::max(1, int(std::ceil(size.height() * scale - 1e-6))));
    CanvasLayer& layer = _d->layer;
    const bool fresh = !layer.image.isNull() && layer.key == key && layer.device == device && layer.scale == scale;
    if (!fresh) {
        bool built = false;
        if (build) {
            if (layer.image.size() != device || layer.image.format() != QImage::Format_ARGB32_Premultiplied)
                layer.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
            layer.image.setDevicePixelRatio(scale);
            built = !layer.image.isNull() && build(layer.image);
            if (built) {
                layer.key = key;
                layer.device = device;
                layer.scale = scale;
            }
        }
        if (!built && !refreshLayer(layer, device, scale, size, key, paint)) {
            paint(p);
            return;
        }
    }
    p.drawImage(QPointF(0, 0), layer.image);
}

void PreviewCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event)
{
    // A touchpad pinch whose end never arrived must not hold the canvas.
    if (event->button() == Qt::LeftButton && _d->source == State::Source::nativePinch) {
        QPointer<PreviewCanvas> self(this);
        _endGesture();
        if (!self)
            return;
    }
    if (event->button() != Qt::LeftButton || _d->source != State::Source::none) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (_startGesture(event->position(), 1)) {
        _d->source = State::Source::mouse;
        setCursor(cursorFor(_d->gesture.kind()));
    }
    event->accept();
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (_d->source == State::Source::mouse) {
        if (event->buttons() & Qt::LeftButton) {
            _stepGesture(event->position(), 1.0);
            return;
        }
        // The release went elsewhere (a grab was lost): the drag is over.
        _endGesture();
    }
    if (_d->source == State::Source::none)
        _updateHoverCursor(event->position());
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || _d->source != State::Source::mouse)
        return;
    QPointer<PreviewCanvas> self(this);
    _endGesture();
    if (self)
        _updateHoverCursor(event->position());
}

void PreviewCanvas::wheelEvent(QWheelEvent* event)
{
    if (!canvasRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // Positive: the content scrolls down, as a downward swipe or a wheel turned towards the user.
    const double deltaY = !event->pixelDelta().isNull()
        ? -double(event->pixelDelta().y())
        : -double(event->angleDelta().y()) / angleUnitsPerNotch * pixelsPerNotch;
    const CanvasEdit edit = CanvasGesture::scroll(_scene(), deltaY);
    if (edit.empty() || !_d->onCrop) {
        event->ignore();
        return;
    }
    event->accept();
    _deliver(edit);
}

void PreviewCanvas::leaveEvent(QEvent* event)
{
    if (_d->source == State::Source::none)
        unsetCursor();
    QWidget::leaveEvent(event);
}

bool PreviewCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return _touchEvent(static_cast<QTouchEvent*>(event));
    case QEvent::NativeGesture:
        return _nativeGestureEvent(static_cast<QNativeGestureEvent*>(event));
    default:
        return QWidget::event(event);
    }
}

bool PreviewCanvas::_touchEvent(QTouchEvent* event)
{
    // A touchpad's touches are not positions on the canvas; its pinches arrive as native gestures.
    if (event->device() && event->device()->type() == QInputDevice::DeviceType::TouchPad) {
        event->ignore();
        return false;
    }
    State& d = *_d;
    if (d.source != State::Source::none && d.source != State::Source::touch) {
        event->accept();
        return true;
    }
    QPointer<PreviewCanvas> self(this);
    const TouchSummary now = event->type() == QEvent::TouchCancel ? TouchSummary{} : summarise(event->points());
    if (now.count != d.touchCount) {
        // A finger was added or lifted: the gesture so far ends and a new one starts with
        // the fingers now down, at their focal point.
        if (d.source == State::Source::touch)
            _endGesture();
        if (!self)
            return true;
        d.touchCount = now.count;
        d.touchStartSpan = now.span;
        if (now.count > 0 && _startGesture(now.focal, now.count))
            d.source = State::Source::touch;
        else if (now.count > 0)
            d.source = State::Source::touch; // fingers stay down without a drag; they still own the input
    } else if (now.count > 0 && d.source == State::Source::touch && d.gesture.kind()) {
        const double scale = d.touchStartSpan > 0 ? now.span / d.touchStartSpan : 1.0;
        _stepGesture(now.focal, scale);
    }
    if (self && now.count == 0) {
        d.touchCount = 0;
        d.source = State::Source::none;
    }
    event->accept();
    return true;
}

bool PreviewCanvas::_nativeGestureEvent(QNativeGestureEvent* event)
{
    State& d = *_d;
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture:
        if (d.source == State::Source::none) {
            d.nativeScale = 1;
            if (!_startGesture(event->position(), 2))
                break;
            d.source = State::Source::nativePinch;
        }
        if (d.source == State::Source::nativePinch) {
            d.nativeScale *= 1.0 + event->value();
            _stepGesture(event->position(), d.nativeScale);
        }
        break;
    case Qt::EndNativeGesture:
        if (d.source == State::Source::nativePinch)
            _endGesture();
        break;
    default:
        break;
    }
    event->accept();
    return true;
}

} // namespace quilra
