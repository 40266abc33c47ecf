#include "domain/adjust_math.h"

#include "domain/canvas_resample.h"
#include "domain/photo_base_cache.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/memory/large_buffer.h"
#include "platform/math/safe_clamp.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quilra {

namespace {

constexpr ColorMatrix identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

ColorMatrix diagonal(double r, double g, double b, double offset = 0)
{
    return {r, 0, 0, 0, offset, 0, g, 0, 0, offset, 0, 0, b, 0, offset, 0, 0, 0, 1, 0};
}

bool hasMatrix(const AdjustConfig& c)
{
    return c.exposure != 0 || c.brightness != 0 || c.contrast != 0 || c.fade != 0 || c.saturation != 0
        || c.warmth != 0 || c.tint != 0;
}

bool tooSmall(const QSizeF& size)
{
    return !(size.width() >= 1) || !(size.height() >= 1);
}

// Scratch images of this thread, reused from one paint to the next while they are small.
// A larger one (a preview's, an export band's) goes back to the large-buffer pool after its
// paint: the pool keeps it resident for the next paint on any thread, where one kept per
// thread would leave every kernel thread holding its own after an export.
constexpr qsizetype keepScratchBytes = qsizetype(largeBufferThreshold);

struct Scratch {
    QImage filtered;
    QImage layer;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// `area` (inside `image`) as an image of its own, in memory from the large-buffer pool.
QImage pooledCopy(const QImage& image, const QRect& area)
{
    QImage out = newPooledQImage(area.width(), area.height(), image.format());
    if (out.isNull())
        return out;
    const qsizetype rowBytes = qsizetype(area.width()) * image.depth() / 8;
    const qsizetype offset = qsizetype(area.x()) * image.depth() / 8;
    uchar* bits = out.bits();
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(bits + y * out.bytesPerLine(), image.constScanLine(area.y() + y) + offset, std::size_t(rowBytes));
    return out;
}

void trim(QImage& image)
{
    if (image.sizeInBytes() > keepScratchBytes)
        image = QImage();
}

// The device pixels that the canvas rectangle (0, 0)-(size) covers under the painter's
// current transform.
QRect deviceRect(const QPainter& canvas, const QSizeF& size)
{
    const QRectF r = canvas.deviceTransform().mapRect(QRectF(QPointF(0, 0), size));
    const int left = static_cast<int>(std::lround(r.left()));
    const int top = static_cast<int>(std::lround(r.top()));
    const int right = static_cast<int>(std::lround(r.right()));
    const int bottom = static_cast<int>(std::lround(r.bottom()));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

// Draws `image`, made for `device` (the canvas in device pixels), with its top-left pixel at
// `offset` inside `device`: pixel for pixel when the painter only scales and moves, else
// stretched over the matching part of the canvas.
void drawDeviceImage(QPainter& canvas, const QImage& image, const QRect& device, QPoint offset, const QSizeF& size)
{
    const QTransform toDevice = canvas.deviceTransform();
    canvas.save();
    if (toDevice.type() <= QTransform::TxScale) {
        const QTransform deviceOnly = canvas.worldTransform().inverted() * toDevice;
        canvas.setWorldTransform(QTransform::fromTranslate(device.x() + offset.x(), device.y() + offset.y())
                                 * deviceOnly.inverted());
        canvas.drawImage(QPointF(0, 0), image);
    } else {
        const double sx = size.width() / device.width();
        const double sy = size.height() / device.height();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        canvas.drawImage(QRectF(offset.x() * sx, offset.y() * sy, image.width() * sx, image.height() * sy), image);
    }
    canvas.restore();
}

// The rows of `area` (device pixels relative to `device`, the canvas in device pixels) that
// land on the paint device, when the painter only moves by whole pixels at scale 1: there
// each pixel drawn depends on its own position alone, so leaving out rows that fall outside
// the device changes no pixel inside it. Painting a picture in bands of rows relies on that.
// Columns are always kept whole: gradients step along each row from its first pixel.
QRect visibleRows(const QPainter& canvas, const QSizeF& size, const QRect& device, const QRect& area)
{
    const QPaintDevice* target = canvas.device();
    if (!target || canvas.deviceTransform().type() > QTransform::TxTranslate || target->devicePixelRatio() != 1.0
        || double(device.width()) != size.width() || double(device.height()) != size.height())
        return area;
    const int top = std::max(area.top(), -device.y());
    const int bottom = std::min(area.bottom(), target->height() - 1 - device.y());
    if (top > bottom)
        return {};
    return QRect(area.left(), top, area.width(), bottom - top + 1);
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

struct RadialGeometry {
    QPointF centre;
    double rx = 0;
    double ry = 0;
};

RadialGeometry radialGeometry(const LocalMask& mask, const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    return {QPointF(mask.centerX * w, mask.centerY * h), safeClamp(mask.radiusX * w, 1.0, w),
            safeClamp(mask.radiusY * h, 1.0, h)};
}

// The gradient whose opacity says where a mask applies, in canvas pixels.
QBrush maskGradient(const LocalMask& mask, const QSizeF& size)
{
    const QColor inside = white(mask.invert ? 0 : 1);
    const QColor outside = white(mask.invert ? 1 : 0);
    if (mask.kind == LocalMaskKind::linear) {
        const QPointF start(mask.startX * size.width(), mask.startY * size.height());
        QPointF end(mask.endX * size.width(), mask.endY * size.height());
        if (std::hypot(end.x() - start.x(), end.y() - start.y()) < 1.0)
            end = start + QPointF(0, 1);
        const double f = 0.45 * safeClamp(mask.feather, 0.0, 1.0);
        QLinearGradient g(start, end);
        g.setColorAt(0, inside);
        g.setColorAt(safeClamp(0.5 - f, 0.0, 0.49), inside);
        g.setColorAt(safeClamp(0.5 + f, 0.51, 1.0), outside);
        g.setColorAt(1, outside);
        return QBrush(g);
    }
    const RadialGeometry r = radialGeometry(mask, size);
    QRadialGradient g(r.centre, std::min(r.rx, r.ry));
    g.setColorAt(safeClamp(1 - 0.95 * mask.feather, 0.0, 0.98), inside);
    g.setColorAt(1, outside);
    return QBrush(g);
}

// The part of the device canvas where a mask can show: for a radial mask that is not
// inverted, the square around its fall-off circle; otherwise everything.
QRect maskRegion(const LocalMask& mask, const QSizeF& size, const QRect& device)
{
    const QRect all(QPoint(0, 0), device.size());
    if (mask.kind != LocalMaskKind::radial || mask.invert)
        return all;
    const RadialGeometry r = radialGeometry(mask, size);
    const double radius = std::min(r.rx, r.ry);
    const double sx = device.width() / size.width();
    const double sy = device.height() / size.height();
    const int left = static_cast<int>(std::floor((r.centre.x() - radius) * sx)) - 1;
    const int top = static_cast<int>(std::floor((r.centre.y() - radius) * sy)) - 1;
    const int right = static_cast<int>(std::ceil((r.centre.x() + radius) * sx)) + 1;
    const int bottom = static_cast<int>(std::ceil((r.centre.y() + radius) * sy)) + 1;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & all;
}

void drawHandle(QPainter& canvas, const QPointF& at)
{
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(0xFFD5A96A));
    canvas.drawEllipse(at, 5.0, 5.0);
    canvas.setPen(QPen(QColor::fromRgba(0xFFEDE9DF), 1.0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(at, 5.0, 5.0);
}

QPen outlinePen()
{
    return QPen(QColor::fromRgba(0xE0D5A96A), 1.4);
}

// The adjustments inside a mask: the photo's own plus the mask's, each kept in its range.
AdjustConfig withMask(const AdjustConfig& config, const LocalMask& mask)
{
    AdjustConfig local = config;
    local.exposure = std::clamp(config.exposure + mask.exposure, -1.0, 1.0);
    local.contrast = std::clamp(config.contrast + mask.contrast, -1.0, 1.0);
    local.warmth = std::clamp(config.warmth + mask.warmth, -1.0, 1.0);
    return local;
}

// Keeps the mask's layer (the canvas's `region`, on `device`) only where its gradient is;
// with `rows` set, only those rows of the layer are touched.
void keepWhereMasked(QImage& layer, const QBrush& gradient, const QRect& device, const QSizeF& canvasSize,
                     const QRect& region, const QRect& rows = {})
{
    QPainter p(&layer);
    if (!rows.isNull())
        p.setClipRect(rows);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.setTransform(QTransform::fromScale(device.width() / canvasSize.width(), device.height() / canvasSize.height())
                   * QTransform::fromTranslate(-region.x(), -region.y()));
    // Every layer pixel must pass through the gradient, or it would show unmasked.
    p.fillRect(p.transform().inverted().mapRect(QRectF(layer.rect())), gradient);
}

} // namespace

void PhotoPaint::drawImageRect(QPainter& canvas, const QImage& photo, const QRectF& source,
                               const QSizeF& canvasSize) const
{
    if (tooSmall(canvasSize) || photo.isNull())
        return;
    drawBase(canvas, resampledBase(photo, source, deviceRect(canvas, canvasSize).size()), canvasSize);
}

void PhotoPaint::drawBase(QPainter& canvas, const QImage& base, const QSizeF& canvasSize) const
{
    if (tooSmall(canvasSize) || base.isNull())
        return;
    const QRect device = deviceRect(canvas, canvasSize);
    if (!colorFilter) {
        drawDeviceImage(canvas, base, device, QPoint(0, 0), canvasSize);
        return;
    }
    const QRect part = visibleRows(canvas, canvasSize, device, base.rect());
    if (part.isEmpty())
        return;
    QImage& filtered = scratch().filtered;
    colorFilter->apply(base, part, filtered);
    drawDeviceImage(canvas, filtered, device, part.topLeft(), canvasSize);
    trim(filtered);
}

bool PhotoPaint::writeOpaqueBaseRows(const QImage& base, uchar* canvas, qsizetype stride, int begin, int end) const
{
    if (base.format() != QImage::Format_ARGB32_Premultiplied || (colorFilter && !colorFilter->keepsAlpha()))
        return false;
    begin = std::max(begin, 0);
    end = std::min(end, base.height());
    const int width = base.width();
    if (!opaqueIn(base, begin, end, 0, width))
        return false;
    if (colorFilter) {
        // Rows of the whole base, at their own places in the canvas.
        colorFilter->applyRows(base, base.rect(), canvas, stride, begin, end);
        return true;
    }
    for (int y = begin; y < end; ++y) {
        uchar* to = canvas + y * stride;
        if (to != base.constScanLine(y))
            std::memcpy(to, base.constScanLine(y), std::size_t(width) * 4);
    }
    return true;
}

ColorMatrix AdjustMath::_multiply(const ColorMatrix& left, const ColorMatrix& right)
{
    ColorMatrix p{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += left[i * 5 + k] * right[k * 5 + j];
            if (j == 4)
                sum += left[i * 5 + 4];
            p[i * 5 + j] = sum;
        }
    }
    return p;
}

ColorMatrix AdjustMath::_matrix(const AdjustConfig& c)
{
    ColorMatrix m = identity;
    if (c.exposure != 0) {
        const double g = std::clamp(std::pow(2.0, c.exposure), 0.125, 8.0);
        m = _multiply(m, diagonal(g, g, g));
    }
    if (c.contrast != 0) {
        const double g = std::clamp(std::pow(2.0, 0.85 * c.contrast), 0.25, 3.0);
        m = _multiply(m, diagonal(g, g, g, (1 - g) * 128));
    }
    if (c.brightness != 0)
        m = _multiply(m, diagonal(1, 1, 1, 55 * c.brightness));
    if (c.warmth != 0) {
        const double w = c.warmth;
        m = _multiply(m, diagonal(1 + 0.28 * w, 1 + 0.06 * w, 1 - 0.3 * w));
    }
    if (c.tint != 0) {
        const double t = c.tint;
        m = _multiply(m, diagonal(1 + 0.18 * t, 1 - 0.24 * t, 1 + 0.16 * t));
    }
    if (c.fade > 0) {
        const double g = 1 - 0.42 * c.fade;
        m = _multiply(m, diagonal(g, g, g, 128 * 0.42 * c.fade));
    }
    const double s = std::clamp(1 + 1.15 * c.saturation, 0.0, 2.4);
    if (s != 1) {
        const double r = 0.2126 * (1 - s);
        const double g = 0.7152 * (1 - s);
        const double b = 0.0722 * (1 - s);
        const ColorMatrix sat = {r + s, g, b, 0, 0, r, g + s, b, 0, 0, r, g, b + s, 0, 0, 0, 0, 0, 1, 0};
        m = _multiply(m, sat);
    }
    return m;
}

std::optional<ColorMatrixFilter> AdjustMath::colorFilter(const AdjustConfig& config)
{
    if (!hasMatrix(config))
        return std::nullopt;
    return ColorMatrixFilter(_matrix(config));
}

std::optional<std::vector<double>> AdjustMath::matrixValues(const AdjustConfig& config)
{
    if (!hasMatrix(config))
        return std::nullopt;
    const ColorMatrix m = _matrix(config);
    return std::vector<double>(m.begin(), m.end());
}

PhotoPaint AdjustMath::photoPaint(const AdjustConfig& config)
{
    return PhotoPaint{colorFilter(config)};
}

void AdjustMath::paintLocalMasks(QPainter& canvas, const AdjustConfig& config, const QImage& photo,
                                 const QSizeF& canvasSize, const QRectF& source)
{
    paintLocalMasks(canvas, config, photo, canvasSize, source, 0, config.masks.size());
}

void AdjustMath::paintLocalMasks(QPainter& canvas, const AdjustConfig& config, const QImage& photo,
                                 const QSizeF& canvasSize, const QRectF& source, std::size_t first, std::size_t last)
{
    if (!photo.isNull())
        _paintLocalMasks(canvas, config, [&](QSize deviceSize) { return resampledBase(photo, source, deviceSize); },
                         canvasSize, first, last);
}

void AdjustMath::paintLocalMasksOnBase(QPainter& canvas, const AdjustConfig& config, const QImage& base,
                                       const QSizeF& canvasSize, std::size_t first, std::size_t last)
{
    if (!base.isNull())
        _paintLocalMasks(canvas, config, [&base](QSize) { return base; }, canvasSize, first, last);
}

void AdjustMath::_paintLocalMasks(QPainter& canvas, const AdjustConfig& config,
                                  const std::function<QImage(QSize)>& baseFor, const QSizeF& canvasSize,
                                  std::size_t first, std::size_t last)
{
    if (tooSmall(canvasSize))
        return;
    last = std::min(last, config.masks.size());
    for (std::size_t i = first; i < last; ++i) {
        const LocalMask& mask = config.masks[i];
        if (mask.hasLocalAdjust())
            _paintOneLocalMask(canvas, config, mask, baseFor, canvasSize);
    }
    trim(scratch().layer);
}

void AdjustMath::_paintOneLocalMask(QPainter& canvas, const AdjustConfig& config, const LocalMask& mask,
                                    const std::function<QImage(QSize)>& baseFor, const QSizeF& canvasSize)
{
    const AdjustConfig local = withMask(config, mask);

    const QRect device = deviceRect(canvas, canvasSize);
    // A linear gradient's rows come out differently when its layer starts at another row.
    const QRect whole = maskRegion(mask, canvasSize, device);
    const QRect region = mask.kind == LocalMaskKind::linear ? whole : visibleRows(canvas, canvasSize, device, whole);
    if (region.isEmpty())
        return;
    const QImage base = baseFor(device.size());
    if (base.isNull())
        return;

    // The layer: the photo through the local matrix, kept only where the mask's gradient is.
    QImage& layer = scratch().layer;
    if (const std::optional<ColorMatrixFilter> filter = colorFilter(local)) {
        filter->apply(base, region, layer);
    } else {
        layer = QImage();
        layer = pooledCopy(base, region);
    }
    keepWhereMasked(layer, maskGradient(mask, canvasSize), device, canvasSize, region);
    drawDeviceImage(canvas, layer, device, region.topLeft(), canvasSize);
}

AdjustMath::LinearMaskBands::LinearMaskBands(const AdjustConfig& config, const LocalMask& mask, const QImage& base,
                                             const QSize& canvasSize)
    : _canvasSize(canvasSize)
{
    const AdjustConfig local = withMask(config, mask);
    _filter = colorFilter(local);
    const QSizeF size(canvasSize);
    _region = maskRegion(mask, size, QRect(QPoint(0, 0), canvasSize));
    _gradient = maskGradient(mask, size);
    if (!_region.isEmpty() && !base.isNull())
        _layerFormat = _filter ? QImage::Format_ARGB32_Premultiplied : base.format();

    const auto* g = static_cast<const QLinearGradient*>(_gradient.gradient());
    const QGradientStops stops = g->stops();
    const QPointF d = g->finalStop() - g->start();
    const double length2 = d.x() * d.x() + d.y() * d.y();
    if (stops.isEmpty() || !(length2 > 0))
        return;
    _tx = d.x() / length2;
    _ty = d.y() / length2;
    _t0 = -(g->start().x() * _tx + g->start().y() * _ty);
    // A pixel's colour comes from a table of the gradient over t; well inside the runs of
    // equal stops at either end, every entry it can land on is that run's colour.
    constexpr double margin = 32.0 / 1024;
    const auto kind = [](const QColor& c) {
        return c.alpha() == 255 ? RowKind::kept : c.alpha() == 0 ? RowKind::untouched : RowKind::mixed;
    };
    qsizetype first = 0;
    while (first + 1 < stops.size() && stops[first + 1].second == stops[0].second)
        ++first;
    qsizetype last = stops.size() - 1;
    while (last > 0 && stops[last - 1].second == stops.back().second)
        --last;
    _firstEnd = stops[first].first - margin;
    _lastStart = stops[last].first + margin;
    _beforeFirstEnd = kind(stops[0].second);
    _afterLastStart = kind(stops.back().second);
}

AdjustMath::LinearMaskBands::RowKind AdjustMath::LinearMaskBands::_rowKind(int row) const
{
    const double y = _region.y() + row + 0.5;
    const double left = _t0 + _tx * (_region.x() + 0.5) + _ty * y;
    const double right = left + _tx * (_region.width() - 1);
    if (std::max(left, right) < _firstEnd)
        return _beforeFirstEnd;
    if (std::min(left, right) > _lastStart)
        return _afterLastStart;
    return RowKind::mixed;
}

void AdjustMath::LinearMaskBands::paintRows(const QImage& base, uchar* canvas, qsizetype stride,
                                            QImage::Format format, int begin, int end) const
{
    if (_layerFormat == QImage::Format_Invalid || base.isNull())
        return;
    int top = std::max(begin, _region.top()) - _region.y();
    int bottom = std::min(end, _region.bottom() + 1) - _region.y();
    // Rows the gradient makes transparent leave the canvas as it is; rows it keeps at full
    // strength need the layer without the gradient. Along the gradient each kind lies
    // together at one end, so trimming the ends finds them all.
    while (top < bottom && _rowKind(top) == RowKind::untouched)
        ++top;
    while (bottom > top && _rowKind(bottom - 1) == RowKind::untouched)
        --bottom;
    if (top >= bottom)
        return;
    int maskedTop = top;
    int maskedBottom = bottom;
    while (maskedTop < maskedBottom && _rowKind(maskedTop) == RowKind::kept)
        ++maskedTop;
    while (maskedBottom > maskedTop && _rowKind(maskedBottom - 1) == RowKind::kept)
        --maskedBottom;
    // The band's rows of the whole layer: an image of the layer's size over them, of which
    // the painters below touch only rows [top, bottom).
    const qsizetype layerStride = qsizetype(_region.width()) * 4;
    const LargeBuffer rows(std::size_t(layerStride) * std::size_t(bottom - top));
    uchar* const layerBits = rows.as<uchar>() - top * layerStride;
    if (_filter) {
        _filter->applyRows(base, _region, layerBits, layerStride, top, bottom);
    } else {
        const qsizetype rowBytes = qsizetype(_region.width()) * base.depth() / 8;
        const qsizetype offset = qsizetype(_region.x()) * base.depth() / 8;
        for (int y = top; y < bottom; ++y)
            std::memcpy(layerBits + y * layerStride, base.constScanLine(_region.y() + y) + offset,
                        std::size_t(rowBytes));
    }
    {
        QImage layer(layerBits, _region.width(), _region.height(), layerStride, _layerFormat);
        // As the whole paint does it: the device is the canvas, at scale 1.
        const QRect device(QPoint(0, 0), _canvasSize);
        if (maskedTop < maskedBottom)
            keepWhereMasked(layer, _gradient, device, QSizeF(_canvasSize), _region,
                            QRect(0, maskedTop, layer.width(), maskedBottom - maskedTop));
        QImage whole(canvas, _canvasSize.width(), _canvasSize.height(), stride, format);
        QPainter c(&whole);
        c.setRenderHint(QPainter::Antialiasing, true);
        c.setRenderHint(QPainter::SmoothPixmapTransform, true);
        c.setRenderHint(QPainter::TextAntialiasing, true);
        c.setClipRect(QRect(0, _region.y() + top, _canvasSize.width(), bottom - top));
        drawDeviceImage(c, layer, device, _region.topLeft(), QSizeF(_canvasSize));
    }
}

void AdjustMath::paintVignette(QPainter& canvas, const QSizeF& canvasSize, const AdjustConfig& config)
{
    if (!(config.vignette > 0.001) || tooSmall(canvasSize))
        return;
    const double v = std::clamp(config.vignette, 0.0, 1.0);
    const double m = safeClamp(config.vignetteMidpoint, 0.0, 1.0);
    const double w = canvasSize.width();
    const double h = canvasSize.height();
    QRadialGradient g(QPointF(w / 2, h / 2), 1.05 * std::min(w, h));
    g.setColorAt(std::clamp(0.55 * m + 0.15, 0.05, 0.85), QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.92 * v)));
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.fillRect(QRectF(0, 0, w, h), QBrush(g));
    canvas.restore();
}

void AdjustMath::paintMaskGuides(QPainter& canvas, const QSizeF& canvasSize, const LocalMask& mask)
{
    if (tooSmall(canvasSize))
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (mask.kind == LocalMaskKind::linear) {
        const QPointF start(mask.startX * canvasSize.width(), mask.startY * canvasSize.height());
        const QPointF end(mask.endX * canvasSize.width(), mask.endY * canvasSize.height());
        const QPointF d = end - start;
        const double length = safeClamp(std::hypot(d.x(), d.y()), 1.0, 1e9);
        const QPointF normal(-d.y() / length, d.x() / length);
        const QPointF mid = (start + end) / 2;
        canvas.setPen(outlinePen());
        canvas.setBrush(Qt::NoBrush);
        canvas.drawLine(start, end);
        canvas.drawLine(mid - normal * 18, mid + normal * 18);
        drawHandle(canvas, start);
        drawHandle(canvas, end);
    } else {
        const RadialGeometry r = radialGeometry(mask, canvasSize);
        canvas.setPen(outlinePen());
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(r.centre, r.rx, r.ry);
        drawHandle(canvas, r.centre);
        drawHandle(canvas, r.centre + QPointF(r.rx, 0));
    }
    canvas.restore();
}

} // namespace quilra
