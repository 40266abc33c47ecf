/*
 * Paints a pill whose look blends from plain to selected by _mix, from 0 to 1. setSelected either
 * sets _mix at once or animates it over 180 ms from its current value, and each animation step
 * stores the value and repaints. paintEvent mixes fill, border, icon and text colours by that
 * value, cross-fading two cached icon pixmaps, and uses a gold border under keyboard focus.
 */
#include "widgets/segment_pill.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quilra {

namespace {

constexpr int iconPx = 14;
constexpr int iconGap = 5;
constexpr int padX = 10;
constexpr double radius = 20;

QFont pillFont(bool selected)
{
    QFont f = QuilraTheme::font(12, selected ? QFont::DemiBold : QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return f;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // A per-channel linear blend: t = 0 gives a, t = 1 gives b; red 0.2 and 0.6 at t = 0.5 give
    // 0.4.
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

} // namespace

SegmentPill::SegmentPill(const QString& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _animation(new QVariantAnimation(this))
{
    setText(label);
    setAccessibleName(label);
    // Tab focus only, so a click selects without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _mix = v.toDouble();
        update();
    });
}

void SegmentPill::setSelected(bool selected, bool animate)
{
    // Repeating the current state does nothing and leaves a running animation alone.
    if (selected == _selected)
        return;
    _selected = selected;
    _animation->stop();
    if (!animate) {
        _mix = selected ? 1.0 : 0.0;
        update();
        return;
    }
    _animation->setDuration(180);
    // Starting from the current _mix lets a reversal midway run back from, say, 0.6 instead of
    // jumping.
    _animation->setStartValue(_mix);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
}

QSize SegmentPill::sizeHint() const
{
    // Measured in the semi-bold face so a pill keeps its width when selected.
    const int text = QFontMetrics(pillFont(true)).horizontalAdvance(this->text());
    const int icon = _icon.isEmpty() ? 0 : iconPx + iconGap;
    // A 40-pixel label with an icon gives 10 + 19 + 40 + 10 = 79 by 36.
    return {padX + icon + text + padX, 36};
}

QPixmap SegmentPill::iconPixmap(bool gold, qreal dpr)
{
    QPixmap& cached = gold ? _goldIcon : _mutedIcon;
    // Rendered again only when empty or when the widget's device pixel ratio has changed.
    if (cached.isNull() || cached.devicePixelRatio() != dpr)
        cached = quilraIconPixmap(_icon, iconPx, gold ? ThemeRole::Gold : ThemeRole::Muted, IconStyle::Outlined, dpr);
    return cached;
}

void SegmentPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This opacity becomes the base that the icon cross-fade multiplies below.
    if (!isEnabled())
        p.setOpacity(0.45);
    const double t = _mix;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height, so a short pill still has fully round ends.
    const double r = qMin(radius, box.height() / 2);
    const QColor fill = mix(QuilraTheme::withOpacity(ThemeRole::Raised, 0.55), QuilraTheme::withOpacity(ThemeRole::Gold, 0.16), t);
    QColor border = mix(QuilraTheme::hairline(), QuilraTheme::withOpacity(ThemeRole::Gold, 0.55), t);
    if (FocusRings::hasKeyboardFocus(this))
        border = QuilraTheme::gold();
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);

    int x = padX;
    if (!_icon.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        const QRectF iconRect(x, (height() - iconPx) / 2.0, iconPx, iconPx);
        const qreal base = p.opacity();
        // At t = 0.25 the muted icon draws at 0.75 and the gold one at 0.25; at either end only
        // one is drawn.
        if (t < 1.0) {
            p.setOpacity(base * (1.0 - t));
            p.drawPixmap(iconRect, iconPixmap(false, dpr), QRectF());
        }
        if (t > 0.0) {
            p.setOpacity(base * t);
            p.drawPixmap(iconRect, iconPixmap(true, dpr), QRectF());
        }
        p.setOpacity(base);
        x += iconPx + iconGap;
    }
    // The face turns semi-bold at the halfway point of the blend.
    p.setFont(pillFont(t >= 0.5));
    p.setPen(mix(QuilraTheme::muted(), QuilraTheme::gold(), t));
    p.drawText(QRect(x, 0, width() - x - padX + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace quilra
