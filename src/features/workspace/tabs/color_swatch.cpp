/*
 * Paints a round colour button filled with the chosen colour, with a hairline ring that turns gold
 * while it has keyboard focus; setColor repaints only when the colour really changes.
 */
#include "features/workspace/tabs/color_swatch.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"

#include <QPainter>

namespace quilra {

ColorSwatch::ColorSwatch(int diameter, QWidget* parent)
    : QAbstractButton(parent)
    , _diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    // Tells FocusRings the circle's radius, half the diameter, so a 24-pixel swatch gets a
    // 12-pixel ring radius.
    setProperty(FocusRings::ringRadius, diameter / 2.0);
}

void ColorSwatch::setColor(const QColor& color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel antialiased ring inside the widget so its edges
    // aren't clipped.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(FocusRings::hasKeyboardFocus(this) ? QuilraTheme::gold() : QuilraTheme::hairline(), 1));
    p.setBrush(_color);
    p.drawEllipse(circle);
}

} // namespace quilra
