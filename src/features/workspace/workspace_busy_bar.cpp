/*
 * Draws a faint gold track with a solid gold segment sweeping across it every 1.4 seconds. Each
 * step of the animation only schedules a repaint, and the sweep runs only between showEvent and
 * hideEvent.
 */
#include "features/workspace/workspace_busy_bar.h"

#include "app/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quilra {

BusyBar::BusyBar(QWidget* parent) : QWidget(parent), _sweep(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("workspaceBusyBar"));
    setFixedHeight(barHeight);
    _sweep->setStartValue(0.0);
    _sweep->setEndValue(1.0);
    _sweep->setDuration(1400);
    // A loop count of −1 repeats until stop() is called.
    _sweep->setLoopCount(-1);
    connect(_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusyBar::showEvent(QShowEvent*)
{
    _sweep->start();
}

void BusyBar::hideEvent(QHideEvent*)
{
    _sweep->stop();
}

void BusyBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::withOpacity(ThemeRole::Gold, 0.22));
    // A segment a third of the width that runs from beyond the left edge to beyond the right.
    const double t = _sweep->currentValue().toDouble();
    const double segment = width() / 3.0;
    // x runs from −segment at t = 0 to width at t = 1, so the segment enters and leaves fully
    // outside the bar; at 300 wide it runs from −100 to 300.
    const double x = -segment + t * (width() + segment);
    p.fillRect(QRectF(x, 0, segment, height()), QuilraTheme::gold());
}

} // namespace quilra
