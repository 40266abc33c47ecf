/*
 * Draws a five-knot tone curve from an AdjustConfig's five curve offsets and lets the user drag
 * knots vertically. Each drag is reported as a new config through the callback; the widget's own
 * copy does not change. ToneCurveGeometry holds the pure mapping from offsets to knot heights to
 * widget pixels, which painting, hit-testing and dragging share. ToneCurvePreview keeps the config
 * last passed to setConfig, the active knot and a drag flag. A drag shows on screen only once the
 * owner passes the changed config back through setConfig.
 */
#include "features/workspace/tone_curve_preview.h"

#include "app/theme.h"
#include "platform/math/safe_clamp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quilra {

std::array<double, 5> ToneCurveGeometry::offsets(const AdjustConfig& c)
{
    return {c.curveBlacks, c.curveShadows, c.curveMidtones, c.curveHighlights, c.curveWhites};
}

std::array<double, 5> ToneCurveGeometry::heights(const AdjustConfig& config)
{
    const std::array<double, 5> v = offsets(config);
    std::array<double, 5> ys{};
    // Each knot's height is its x plus knotFactor × offset, clamped to 0..1; an offset of 0 puts
    // the knot at a height equal to its x.
    for (int i = 0; i < 5; ++i)
        ys[i] = safeClamp(xs[i] + knotFactor * v[i], 0.0, 1.0);
    return ys;
}

QRectF ToneCurveGeometry::plotRect(QSizeF box)
{
    // A 10-pixel inset on every side; at the fixed height of 148 the plot is 128 pixels tall.
    return QRectF(10, 10, box.width() - 20, box.height() - 20);
}

QPointF ToneCurveGeometry::pointAt(int index, const AdjustConfig& config, QSizeF box)
{
    const QRectF r = plotRect(box);
    const double y = heights(config)[index];
    // Height is measured up from the plot's bottom, because screen y grows downward.
    return {r.left() + xs[index] * r.width(), r.bottom() - y * r.height()};
}

std::optional<int> ToneCurveGeometry::hitIndex(QPointF position, const AdjustConfig& config, QSizeF box)
{
    std::optional<int> best;
    // Starting at hitRadius means only knots within that distance count; with <=, a tie goes to
    // the later knot.
    double bestDistance = hitRadius;
    for (int i = 0; i < 5; ++i) {
        const QPointF d = pointAt(i, config, box) - position;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<AdjustConfig> ToneCurveGeometry::dragTo(int index, QPointF position, const AdjustConfig& config, QSizeF box)
{
    const QRectF r = plotRect(box);
    // Avoids dividing by a zero or negative height when the widget is very small.
    if (r.height() <= 0)
        return std::nullopt;
    const double t = safeClamp((r.bottom() - position.y()) / r.height(), 0.0, 1.0);
    // This inverts heights(): the pointer's height fraction minus the knot's x, divided by
    // knotFactor and clamped to −1..1. Dragging to a height equal to the knot's x gives offset 0.
    const double v = safeClamp((t - xs[index]) / knotFactor, -1.0, 1.0);
    AdjustConfig next = config;
    double* fields[] = {&next.curveBlacks, &next.curveShadows, &next.curveMidtones, &next.curveHighlights,
                        &next.curveWhites};
    *fields[index] = v;
    return next;
}

ToneCurvePreview::ToneCurvePreview(ChangeCallback onChanged, QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("toneCurvePreview"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(148);
}

void ToneCurvePreview::setConfig(const AdjustConfig& config)
{
    // The drawing depends only on the five offsets, so other config changes are stored without a
    // repaint.
    if (ToneCurveGeometry::offsets(config) == ToneCurveGeometry::offsets(_config)) {
        _config = config;
        return;
    }
    _config = config;
    update();
}

void ToneCurvePreview::setActive(std::optional<int> index)
{
    if (_active == index)
        return;
    _active = index;
    update();
}

void ToneCurvePreview::dragTo(QPointF position)
{
    if (!_active)
        return;
    // Only reports the new config; _config changes when the owner calls setConfig.
    if (std::optional<AdjustConfig> next = ToneCurveGeometry::dragTo(*_active, position, _config, size()); next && _onChanged)
        _onChanged(*next);
}

void ToneCurvePreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _dragging = true;
    // A press away from every knot leaves none active, but the drag flag stays set.
    setActive(ToneCurveGeometry::hitIndex(event->position(), _config, size()));
    dragTo(event->position());
}

void ToneCurvePreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragging)
        return;
    // During such a drag, the first knot the pointer comes within hitRadius of is picked up.
    if (!_active) {
        const std::optional<int> hit = ToneCurveGeometry::hitIndex(event->position(), _config, size());
        if (!hit)
            return;
        setActive(hit);
    }
    dragTo(event->position());
}

void ToneCurvePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _dragging = false;
    // Clearing the active knot shrinks it back to normal size.
    setActive(std::nullopt);
}

void ToneCurvePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF box = size();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, box.width() - 1, box.height() - 1), 6, 6);
    p.fillPath(frame, QuilraTheme::panel());
    p.setPen(QPen(QuilraTheme::hairline(), 1));
    p.drawPath(frame);

    const QRectF r = ToneCurveGeometry::plotRect(box);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomRight(), r.bottomLeft());
    p.drawLine(r.bottomLeft(), r.topLeft());
    p.drawLine(r.topLeft(), r.bottomRight());

    QPainterPath curve;
    curve.moveTo(ToneCurveGeometry::pointAt(0, _config, box));
    for (int i = 1; i < 5; ++i)
        curve.lineTo(ToneCurveGeometry::pointAt(i, _config, box));
    p.setPen(QPen(QuilraTheme::gold(), 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    for (int i = 0; i < 5; ++i) {
        const bool active = _active == i;
        const QPointF c = ToneCurveGeometry::pointAt(i, _config, box);
        p.setPen(Qt::NoPen);
        p.setBrush(QuilraTheme::panel());
        // Each knot is drawn as a panel-coloured disc that hides the curve under it, then a gold
        // ring, then a gold dot, all larger for the active knot.
        p.drawEllipse(c, active ? 7.0 : 5.0, active ? 7.0 : 5.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QuilraTheme::gold(), active ? 2.2 : 1.6));
        p.drawEllipse(c, active ? 6.0 : 4.5, active ? 6.0 : 4.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QuilraTheme::gold());
        p.drawEllipse(c, active ? 3.2 : 2.4, active ? 3.2 : 2.4);
    }
}

} // namespace quilra
