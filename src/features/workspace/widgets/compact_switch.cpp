/*
 * Implements a small animated on/off switch that its owner controls. A click only emits
 * valueChanged with the opposite of the current value, and only setValue changes what is shown.
 * setValue runs a 150 ms animation of _position between 0 and 1. paintEvent derives the track
 * colour, the outline fade, the knob's place, its size and its colour all from that one number.
 * Only the track rectangle, drawn at the left and centred vertically, takes clicks.
 */
#include "features/workspace/widgets/compact_switch.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quilra {

namespace {

// A standard switch: a 52 x 32 track with a 24 pixel knob (16 when off).
constexpr double trackW = 52 * CompactSwitch::scale;
// At scale 0.72 both sides of the track are fractional, 37.44 × 23.04; sizeHint rounds them up.
constexpr double trackH = 32 * CompactSwitch::scale;

} // namespace

CompactSwitch::CompactSwitch(QWidget* parent) : QAbstractButton(parent), _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("compactSwitch"));
    // Not checkable, so QAbstractButton never flips any state of its own on a click.
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::ownsFocusRing, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _animation->setDuration(150);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _position = v.toDouble();
        update();
    });
    // Only asks for the opposite value; nothing changes on screen until the owner calls setValue.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT valueChanged(!_on); });
}

void CompactSwitch::setValue(bool on)
{
    if (on == _on)
        return;
    _on = on;
    setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));
    // Stopping first makes a new animation start from wherever the last one had reached. A hidden
    // switch jumps straight to its end position instead of animating.
    _animation->stop();
    if (!isVisible()) {
        _position = on ? 1.0 : 0.0;
        update();
        return;
    }
    _animation->setStartValue(_position);
    _animation->setEndValue(on ? 1.0 : 0.0);
    _animation->start();
}

QRectF CompactSwitch::switchRect() const
{
    // Starts half a pixel in from the left edge and is centred vertically in whatever height the
    // layout gives.
    return {0.5, (height() - trackH) / 2.0, trackW, trackH};
}

QSize CompactSwitch::sizeHint() const
{
    // Rounded up, with 1 spare pixel across and 2 down: 39 × 26 at scale 0.72.
    return {int(std::ceil(trackW)) + 1, int(std::ceil(trackH)) + 2};
}

bool CompactSwitch::hitButton(const QPoint& pos) const
{
    return switchRect().contains(pos);
}

void CompactSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF track = switchRect();
    const double t = _position;
    const double r = track.height() / 2;

    QColor fill = QuilraTheme::raised();
    QColor gold = QuilraTheme::gold();
    // A channel-by-channel linear blend from the raised colour at t = 0 to gold at t = 1; halfway
    // it is the midpoint of the two.
    fill = QColor::fromRgbF(fill.redF() + (gold.redF() - fill.redF()) * float(t),
                            fill.greenF() + (gold.greenF() - fill.greenF()) * float(t),
                            fill.blueF() + (gold.blueF() - fill.blueF()) * float(t));
    // With keyboard focus the outline is gold. Without it, the hairline fades as the switch turns
    // on and is gone at t = 1.
    QColor outline = FocusRings::hasKeyboardFocus(this) ? QuilraTheme::gold() : QuilraTheme::withOpacity(ThemeRole::Hairline, 1.0 - t);
    p.setPen(QPen(outline, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), r, r);

    // The radius grows from 8 to 12 scaled units, 5.76 to 8.64 pixels, which is a 16 to 24
    // diameter before scaling.
    const double knobR = (8 + 4 * t) * scale;
    const double left = track.left() + r;
    const double right = track.right() - r;
    // The knob's centre travels between the centres of the track's two rounded ends.
    const QPointF c(left + (right - left) * t, track.center().y());
    p.setPen(Qt::NoPen);
    // The knob switches colour at the halfway point of the animation, not gradually.
    p.setBrush(t >= 0.5 ? QuilraTheme::background() : QuilraTheme::muted());
    p.drawEllipse(c, knobR, knobR);

    // The keyboard's ring along the track (the widget is wider than the switch), set off
    // from a gold track by a line of the background colour.
    if (FocusRings::hasKeyboardFocus(this)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QuilraTheme::background(), 1.5));
        // A background-coloured line drawn 2.75 inside the track, under the focus ring painted
        // next.
        p.drawRoundedRect(track.adjusted(2.75, 2.75, -2.75, -2.75), r - 2.75, r - 2.75);
        FocusRings::paint(p, track, r);
    }
}

} // namespace quilra
