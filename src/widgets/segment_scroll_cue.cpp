/*
 * Paints the arrow cue at one end of a scrolling row: a horizontal fade of the raised surface
 * colour, a disc on hover or press, and a chevron toward its end. Hover is tracked from enter and
 * leave events; the cue scrolls nothing itself and is a button whose clicks its owner handles.
 */
#include "widgets/segment_scroll_cue.h"

#include "app/theme.h"
#include "widgets/icons.h"

#include <QLinearGradient>
#include <QPainter>

namespace quilra {

SegmentScrollCue::SegmentScrollCue(End end, QWidget* parent) : QAbstractButton(parent), _end(end)
{
    const QString name = end == End::Leading ? QStringLiteral("Scroll left") : QStringLiteral("Scroll right");
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    // The pills stay the row's keyboard stops; the cue is for the pointer.
    setFocusPolicy(Qt::NoFocus);
}

void SegmentScrollCue::enterEvent(QEnterEvent* event)
{
    // Repainting on enter and leave shows or drops the hover disc.
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentScrollCue::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SegmentScrollCue::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stage's surface, clear at the inner edge and solid under the arrow.
    const bool leading = _end == End::Leading;
    const QColor surface = QuilraTheme::raised();
    QColor clear = surface;
    clear.setAlpha(0);
    // Each gradient runs from the inner edge to the outer one, so stop 0, the clear one, lies on
    // the inner side.
    QLinearGradient fade(leading ? QPointF(width(), 0) : QPointF(0, 0), leading ? QPointF(0, 0) : QPointF(width(), 0));
    fade.setColorAt(0, clear);
    // At the 40-pixel width the fade is solid from 18 pixels in from the inner edge to the outer
    // edge.
    fade.setColorAt(0.45, surface);
    fade.setColorAt(1, surface);
    p.fillRect(rect(), fade);

    // A 24-pixel disc at the outer edge, vertically centred.
    const int side = arrowSize + 6;
    const QRect disc(leading ? 0 : width() - side, (height() - side) / 2, side, side);
    if (_hovered || isDown()) {
        p.setPen(Qt::NoPen);
        // Pressed reads darker, 0.14 against 0.08 on hover.
        p.setBrush(QuilraTheme::withOpacity(ThemeRole::Text, isDown() ? 0.14 : 0.08));
        p.drawEllipse(disc);
    }
    const QPixmap arrow = quilraIconPixmap(leading ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                                           arrowSize, ThemeRole::Text, IconStyle::Outlined, devicePixelRatioF());
    // QRect::center rounds down: for a disc at x 0 the centre is 11, so the arrow starts at 11 − 9
    // + 1 = 3 and ends at 21, 3 pixels in from each side.
    p.drawPixmap(disc.center() - QPoint(arrowSize / 2, arrowSize / 2) + QPoint(1, 1), arrow);
}

} // namespace quilra
