/*
 * Turns an open arc: a timer advances _angle only while the widget is shown, and paintEvent draws
 * a 270-degree arc that starts at minus that angle.
 */
#include "widgets/spinner.h"

#include <QPainter>
#include <QTimer>

namespace quilra {

Spinner::Spinner(int diameter, QWidget* parent, ThemeRole role)
    : QWidget(parent), _diameter(diameter), _role(role), _timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At 16 ms a step and 8 degrees a step, a full turn takes 45 steps, about 720 ms.
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A diameter of 24 gives a stroke of 3; below 12 it stays at 1.5.
    const qreal stroke = qMax(1.5, _diameter / 8.0);
    QPen pen(QuilraTheme::color(_role), stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Inset by half the stroke, so the pen's width stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt angles are in 1/16 degree, counter-clockwise; the arc turns clockwise.
    p.drawArc(r, -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    _timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    _timer->stop();
    QWidget::hideEvent(event);
}

} // namespace quilra
