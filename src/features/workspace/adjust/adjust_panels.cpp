/*
 * Implements two small widgets of the Adjust tab. HistogramPanel keeps an optional
 * HistogramPainter built over a shared copy of the last histogram it was given. It paints a
 * rounded box with a gradient fill, then draws the histogram clipped to that box, or the
 * placeholder word when there is none. HslSwatch is a button that draws a coloured disc centred in
 * its area, with an outline ring that is thicker and text-coloured while the swatch is current.
 */
#include "features/workspace/adjust/adjust_panels.h"

#include "app/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quilra {

HistogramPanel::HistogramPanel(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(panelHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Histogram"));
}

// An empty optional clears the painter, repainting only if something was shown. Data equal to what
// is shown is skipped. Anything else is copied into a shared const object and a new painter is
// built over it.
void HistogramPanel::setHistogram(const std::optional<HistogramData>& histogram)
{
    if (!histogram) {
        if (_painter) {
            _painter.reset();
            update();
        }
        return;
    }
    if (_painter && *_painter->data() == *histogram)
        return;
    _painter.emplace(std::make_shared<const HistogramData>(*histogram));
    update();
}

void HistogramPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel outline on pixel centres, so it is not cut at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QuilraTheme::raised());
    fill.setColorAt(1, QuilraTheme::background());
    p.fillPath(shape, fill);

    if (_painter) {
        p.save();
        // Clipping to the rounded shape keeps the histogram out of the corners.
        p.setClipPath(shape);
        _painter->paint(p, QSizeF(size()));
        p.restore();
    } else {
        p.setPen(QuilraTheme::muted());
        p.setFont(QuilraTheme::font(11));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Histogram"));
    }
    // The outline is drawn last, so it stays visible over the histogram.
    p.setPen(QPen(QuilraTheme::hairline(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

HslSwatch::HslSwatch(QColor color, const QString& name, QWidget* parent) : QAbstractButton(parent), _color(color)
{
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HslSwatch::setCurrent(bool current)
{
    if (_current == current)
        return;
    _current = current;
    update();
}

QRectF HslSwatch::discRect() const
{
    const QPointF c = QRectF(rect()).center();
    // The 18-pixel disc is centred in the widget, which is at least 22 × 24.
    return {c.x() - diameter / 2.0, c.y() - diameter / 2.0, double(diameter), double(diameter)};
}

// Clicks count anywhere in the widget, not only on the disc, so the swatch's whole share of the
// row is clickable.
bool HslSwatch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void HslSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = discRect();
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(disc);
    const double ring = _current ? 2.0 : 1.0;
    p.setPen(QPen(_current ? QuilraTheme::text() : QuilraTheme::hairline(), ring));
    p.setBrush(Qt::NoBrush);
    // The ring is inset by half its width so the stroke stays inside the disc. A current swatch's
    // 2-pixel ring is inset by 1.
    p.drawEllipse(disc.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

} // namespace quilra
