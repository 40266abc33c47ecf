/*
 * A QProxyStyle over Fusion that paints the check-box and radio-button indicators itself and
 * reports a fixed 16-pixel indicator size. drawPrimitive hands every other primitive back to
 * Fusion. pixelMetric keeps the space that layouts reserve equal to the box indicatorRect draws
 * in. styleHint turns off the combo-box popup hint and forwards all other hints.
 */
#include "app/theme_style.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace quilra {

namespace {

// This one constant is both the reported indicator metric and the cap in indicatorRect, so the
// reserved space and the painted box agree.
constexpr int indicatorSize = 16;

QRectF indicatorRect(const QRect& r)
{
    const double side = qMin(qMin(r.width(), r.height()), indicatorSize);
    // The box is centred in `r` and inset by 1 on each side. For a 20×16 rect at the origin, side
    // is 16 and the box is (3, 1, 14, 14).
    return {r.x() + (r.width() - side) / 2.0 + 1, r.y() + (r.height() - side) / 2.0 + 1, side - 2, side - 2};
}

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = (option->state & State_On) != 0;
    const bool partial = (option->state & State_NoChange) != 0;
    const bool enabled = (option->state & State_Enabled) != 0;
    // The focus colour shows only while FocusRings reports keyboard use, not after a mouse click.
    const bool focused = (option->state & State_HasFocus) != 0 && FocusRings::keyboardActive();
    const QRectF box = indicatorRect(option->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled indicator is dimmed as a whole; the restore() at the end undoes both the opacity
    // and the pen.
    if (!enabled)
        painter->setOpacity(0.45);
    const QColor fill = (on || partial) ? QuilraTheme::gold() : QuilraTheme::hairline();
    // Checked and partial indicators are gold all over. An unchecked one is filled with the
    // hairline colour and edged in muted, or in gold while it has keyboard focus.
    const QColor edge = (on || partial) ? QuilraTheme::gold() : (focused ? QuilraTheme::gold() : QuilraTheme::muted());
    painter->setPen(QPen(edge, 1.5));
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
        // The 0.75 inset is half the 1.5-pixel pen, so the stroke stays inside the box.
        painter->drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QuilraTheme::background());
            // The inner dot's radius is a fifth of the box width: 2.8 pixels in a 14-pixel box.
            const double r = box.width() * 0.2;
            painter->drawEllipse(box.center(), r, r);
        }
    } else {
        painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 2.5, 2.5);
        QPen tick(QuilraTheme::background(), 2.0);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        painter->setBrush(Qt::NoBrush);
        const double w = box.width();
        const QPointF o = box.topLeft();
        // The tick is laid out as fractions of w. For w = 14 its points sit at (3.08, 7.28),
        // (5.88, 10.08) and (10.92, 4.2) from the box's top-left. A partial state draws a
        // horizontal dash at mid-height instead.
        if (partial) {
            painter->drawLine(o + QPointF(0.25 * w, 0.5 * w), o + QPointF(0.75 * w, 0.5 * w));
        } else if (on) {
            QPainterPath path;
            path.moveTo(o + QPointF(0.22 * w, 0.52 * w));
            path.lineTo(o + QPointF(0.42 * w, 0.72 * w));
            path.lineTo(o + QPointF(0.78 * w, 0.30 * w));
            painter->drawPath(path);
        }
    }
    painter->restore();
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    // Both square and round indicators report 16, the size indicatorRect caps at.
    case PM_ExclusiveIndicatorHeight: return indicatorSize;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // Menus and combo boxes follow the style sheet's rounded panels, not a native frame.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace quilra
