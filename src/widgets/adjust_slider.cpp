/*
 * A hand-painted labelled slider: a header with the label and a value pill, and below it a track
 * with a thumb. It is controlled: mouse and key input compute a target through valueAt or step,
 * both limited to the range and divisions, and only emit valueChanged; the owner feeds the value
 * back through setValue or setValueAndText. Each value or range change re-evaluates isActive, and
 * updatePillState animates _pillMix between the idle and gold pill looks. Painting and hit tests
 * share one chain of geometry: header rect, slider rect, track rect, thumb x. Drags emit
 * dragStarted and dragFinished, and a bipolar slider snaps a release near zero to exactly zero.
 */
#include "widgets/adjust_slider.h"

#include "app/theme.h"
#include "platform/math/safe_clamp.h"
#include "widgets/focus_ring.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace quilra {

namespace {

// A value within this of zero (or of the minimum) counts as unchanged for isActive.
constexpr double activeEpsilon = 0.001;
constexpr int pillPadX = 8;
constexpr int pillPadY = 3;
constexpr double pillRadius = 20;
constexpr double haloRadius = 18;
constexpr int sliderInsetX = 3; // room for the thumb's shadow at the track's ends

// Blends each RGB channel and alpha linearly: t = 0 gives a, t = 1 gives b, t = 0.5 the midpoint.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    const QColor ca = a.toRgb();
    const QColor cb = b.toRgb();
    return QColor::fromRgbF(lerp(ca.redF(), cb.redF()), lerp(ca.greenF(), cb.greenF()), lerp(ca.blueF(), cb.blueF()),
                            lerp(ca.alphaF(), cb.alphaF()));
}

// The stops are spread evenly along the track by paintTrack; Plain gives none, which skips the
// gradient.
std::vector<QColor> toneColours(AdjustSliderTone tone)
{
    switch (tone) {
    case AdjustSliderTone::Plain: return {};
    case AdjustSliderTone::Warmth:
        return {QColor::fromRgba(0xFF5B8CFF), QColor::fromRgba(0xFFEDE9DF), QColor::fromRgba(0xFFE8A04A)};
    case AdjustSliderTone::Tint:
        return {QColor::fromRgba(0xFF4CAF76), QColor::fromRgba(0xFFEDE9DF), QColor::fromRgba(0xFFD46BB3)};
    case AdjustSliderTone::Saturation:
        return {QColor::fromRgba(0xFF8A8680), QColor::fromRgba(0xFFE8C96A), QColor::fromRgba(0xFFE35D5D)};
    case AdjustSliderTone::Hue:
        return {QColor::fromRgba(0xFFE35D5D), QColor::fromRgba(0xFFE8C96A), QColor::fromRgba(0xFF4CAF76),
                QColor::fromRgba(0xFF5B8CFF), QColor::fromRgba(0xFFD46BB3)};
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

QFont labelFont(bool active)
{
    QFont f = QuilraTheme::font(13, active ? QFont::DemiBold : QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);
    return f;
}

QFont pillFont()
{
    return QuilraTheme::font(11.5, QFont::DemiBold);
}

} // namespace

AdjustSlider::AdjustSlider(QWidget* parent) : QWidget(parent), _pillAnimation(new QVariantAnimation(this))
{
    init();
}

AdjustSlider::AdjustSlider(const QString& label, double min, double max, QWidget* parent)
    : QWidget(parent), _pillAnimation(new QVariantAnimation(this))
{
    init();
    setLabel(label);
    setRange(min, max);
}

AdjustSlider::~AdjustSlider() = default;

void AdjustSlider::init()
{
    setObjectName(QStringLiteral("adjustSlider"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::ownsFocusRing, true);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _pillAnimation->setDuration(pillAnimationMs);
    _pillAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame repaints only the header, where the pill is.
    connect(_pillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _pillMix = v.toDouble();
        update(headerRect());
    });
    // Wide enough for the usual value texts ("+100", "-100", "100%") so the pill keeps its
    // width while a value runs through its digits.
    _pillMinWidth = QFontMetrics(pillFont()).horizontalAdvance(QStringLiteral("+100%"));
    // Starting _activeShown at the current state means the first value change animates only if it
    // really switches state.
    _activeShown = isActive();
    _pillMix = _activeShown ? 1.0 : 0.0;
}

void AdjustSlider::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    // The label doubles as the accessible name, as the value text does as the description.
    setAccessibleName(label);
    update(headerRect());
}

void AdjustSlider::setValueText(const QString& text)
{
    if (text == _valueText)
        return;
    _valueText = text;
    setAccessibleDescription(text);
    update(headerRect());
}

void AdjustSlider::setValue(double value)
{
    // NaN never equals itself, so the second test stops a repeated NaN from repainting on each
    // call.
    if (value == _value || (std::isnan(value) && std::isnan(_value)))
        return;
    _value = value;
    updatePillState();
    update();
}

void AdjustSlider::setValueAndText(double value, const QString& text)
{
    // Both calls only schedule repaints, which Qt merges into one paint.
    setValueText(text);
    setValue(value);
}

void AdjustSlider::setRange(double min, double max)
{
    if (min == _min && max == _max)
        return;
    _min = min;
    _max = max;
    // The range alone can change activity, as it decides whether the slider is bipolar.
    updatePillState();
    update();
}

void AdjustSlider::setDivisions(std::optional<int> divisions)
{
    // Zero or fewer divisions mean a continuous slider, which also keeps snapped and step from
    // dividing by zero.
    if (divisions && *divisions < 1)
        divisions.reset();
    _divisions = divisions;
}

void AdjustSlider::setTone(AdjustSliderTone tone)
{
    if (tone == _tone)
        return;
    _tone = tone;
    update(sliderRect());
}

bool AdjustSlider::isBipolar() const
{
    // Only a range strictly spanning zero is bipolar: -100..100 is, 0..100 is not.
    return _min < 0 && _max > 0;
}

bool AdjustSlider::isActive() const
{
    // On 0..100, value 0 is inactive and 5 active; on -100..100, 0.0005 is still inactive.
    if (std::abs(_value) > activeEpsilon)
        return true;
    return !isBipolar() && std::abs(_value - _min) > activeEpsilon;
}

QRect AdjustSlider::headerRect() const
{
    return {0, 0, width(), headerHeight};
}

QRect AdjustSlider::sliderRect() const
{
    // Width is held at 0 so a very narrow widget gives an empty rect, never a negative one.
    return {sliderInsetX, headerHeight + headerGap, qMax(0, width() - 2 * sliderInsetX), sliderHeight};
}

QRectF AdjustSlider::trackRect() const
{
    const QRect box = sliderRect();
    const double w = qMax(0.0, double(box.width()) - 2 * trackInset);
    return {box.x() + double(trackInset), box.y() + (box.height() - trackHeight) / 2, w, trackHeight};
}

double AdjustSlider::thumbCenterX() const
{
    const QRectF track = trackRect();
    const double span = _max - _min;
    double fraction = 0.0;
    // An empty, inverted or infinite span leaves the thumb at the left end; on -100..100, value 50
    // gives fraction 0.75.
    if (span > 0 && std::isfinite(span))
        fraction = safeClamp((_value - _min) / span, 0.0, 1.0);
    return track.left() + fraction * track.width();
}

QSize AdjustSlider::sizeHint() const
{
    return {240, headerHeight + headerGap + sliderHeight + bottomSpace};
}

QSize AdjustSlider::minimumSizeHint() const
{
    return {120, headerHeight + headerGap + sliderHeight + bottomSpace};
}

double AdjustSlider::snapped(double value) const
{
    // An empty or inverted range, or NaN bounds, always yield the minimum.
    if (!(_max > _min))
        return _min;
    value = safeClamp(value, _min, _max);
    if (_divisions) {
        const double stepSize = (_max - _min) / *_divisions;
        // On 0..1 with 20 divisions, 0.62 gives round(12.4) = 12, so 0.6; the second clamp absorbs
        // rounding past the ends.
        value = _min + std::round((value - _min) / stepSize) * stepSize;
        value = safeClamp(value, _min, _max);
    }
    return value;
}

double AdjustSlider::valueAt(double x) const
{
    const QRectF track = trackRect();
    // A zero-width track maps every x to the minimum.
    const double fraction = track.width() > 0 ? safeClamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    return snapped(_min + fraction * (_max - _min));
}

double AdjustSlider::step(int units, bool page) const
{
    const double span = _max - _min;
    const double from = safeClamp(_value, _min, _max);
    // Without divisions a step is 1% of the span and a page 10%.
    if (!_divisions)
        return snapped(from + units * span * (page ? 0.10 : 0.01));
    // Counted in divisions: a value a rounding error off its division (0.6 is not 12 × 0.05)
    // would otherwise take its first step to that division and show no change.
    const int divisions = *_divisions;
    // On 0..1 with 20 divisions, 0.6 becomes division 12; a page is 20 / 10 = 2 divisions, so
    // PageUp reaches 14, that is 0.7.
    const long at = std::lround((from - _min) / span * divisions);
    const long to = std::clamp(at + long(units) * (page ? std::max(1, divisions / 10) : 1), 0L, long(divisions));
    // The last division gives _max exactly, where min plus divisions times the step size could
    // miss it by rounding.
    return to == divisions ? _max : snapped(_min + double(to) * (span / divisions));
}

void AdjustSlider::emitUserValue(double value)
{
    // Moves inside one snapped value emit nothing.
    if (value != _value)
        Q_EMIT valueChanged(value);
}

void AdjustSlider::snapToZero()
{
    // A selection haptic click would go here; desktops have none.
    Q_EMIT valueChanged(0.0);
}

void AdjustSlider::endDrag()
{
    if (!_dragging)
        return;
    // Cleared first, so calls from focus loss or disabling during the signals below return at
    // once.
    _dragging = false;
    update(sliderRect());
    // The test uses _value, the last value the owner fed back, not the last one emitted.
    if (isBipolar() && std::abs(_value) < snapThreshold)
        snapToZero();
    // Any snap's valueChanged reaches the owner before dragFinished.
    Q_EMIT dragFinished();
}

void AdjustSlider::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and any press on an empty range, go to the default handling.
    if (event->button() != Qt::LeftButton || !(_max > _min)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press in the header is accepted so it goes no further, but starts no drag.
    if (!sliderRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    _dragging = true;
    // Pointer use hides the keyboard focus ring.
    _keyFocus = false;
    update(sliderRect());
    Q_EMIT dragStarted();
    // The thumb jumps to the pointer at the press itself.
    emitUserValue(valueAt(event->position().x()));
    event->accept();
}

void AdjustSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragging) {
        emitUserValue(valueAt(event->position().x()));
        event->accept();
        return;
    }
    // The halo shows while the pointer is over the thumb's halo, as on a standard slider.
    const QPointF thumb(thumbCenterX(), trackRect().center().y());
    const QPointF d = event->position() - thumb;
    // Hover means within haloRadius (18) of the thumb's centre.
    const bool hovered = d.x() * d.x() + d.y() * d.y() <= haloRadius * haloRadius;
    if (hovered != _hovered) {
        _hovered = hovered;
        update(sliderRect());
    }
}

void AdjustSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _dragging) {
        // The release position is reported before endDrag, so the final value precedes any snap
        // and dragFinished.
        emitUserValue(valueAt(event->position().x()));
        endDrag();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AdjustSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && headerRect().contains(event->position().toPoint())) {
        // A double click on the header resets a bipolar slider to zero; other sliders only accept
        // the event.
        if (isBipolar())
            snapToZero();
        event->accept();
        return;
    }
    // A second click on the track acts as a press.
    mousePressEvent(event);
}

void AdjustSlider::keyPressEvent(QKeyEvent* event)
{
    // With an empty range the keys go on to the default handling.
    if (!(_max > _min)) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::optional<double> target;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up: target = step(1, false); break;
    case Qt::Key_Left:
    case Qt::Key_Down: target = step(-1, false); break;
    case Qt::Key_PageUp: target = step(1, true); break;
    case Qt::Key_PageDown: target = step(-1, true); break;
    // Home and End emit the bounds directly, without step.
    case Qt::Key_Home: target = _min; break;
    case Qt::Key_End: target = _max; break;
    // Unhandled keys go on to the default handling and return before any focus change.
    default: QWidget::keyPressEvent(event); return;
    }
    // An arrow key shows the keyboard look even when focus came by a click.
    if (!_keyFocus) {
        _keyFocus = true;
        update(sliderRect());
    }
    emitUserValue(*target);
    event->accept();
}

void AdjustSlider::focusInEvent(QFocusEvent* event)
{
    // Only keyboard-driven focus shows the ring at once; a click's focus waits for a key.
    _keyFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                || event->reason() == Qt::ShortcutFocusReason;
    update(sliderRect());
    QWidget::focusInEvent(event);
}

void AdjustSlider::focusOutEvent(QFocusEvent* event)
{
    // Losing focus mid-drag (a popup, a window switch) ends the drag as a release would.
    endDrag();
    _keyFocus = false;
    update(sliderRect());
    QWidget::focusOutEvent(event);
}

void AdjustSlider::leaveEvent(QEvent* event)
{
    if (_hovered) {
        _hovered = false;
        update(sliderRect());
    }
    QWidget::leaveEvent(event);
}

void AdjustSlider::changeEvent(QEvent* event)
{
    // Disabling in mid-drag ends it as a release would.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endDrag();
    QWidget::changeEvent(event);
}

void AdjustSlider::updatePillState()
{
    const bool active = isActive();
    // Only a switch between active and inactive animates; changes within one state do nothing
    // here.
    if (active == _activeShown)
        return;
    _activeShown = active;
    _pillAnimation->stop();
    // A hidden slider jumps straight to the end state.
    if (!isVisible()) {
        _pillMix = active ? 1.0 : 0.0;
        return;
    }
    // Starting from the current mix lets a reversal mid-way continue from where the pill is.
    _pillAnimation->setStartValue(_pillMix);
    _pillAnimation->setEndValue(active ? 1.0 : 0.0);
    _pillAnimation->start();
}

int AdjustSlider::pillWidth() const
{
    const int text = QFontMetrics(pillFont()).horizontalAdvance(_valueText);
    // A 30-pixel text with a 40-pixel minimum gives 40 + 2 × 8 = 56.
    return qMax(text, _pillMinWidth) + 2 * pillPadX;
}

void AdjustSlider::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled slider paints everything at 45% opacity.
    if (!isEnabled())
        p.setOpacity(0.45);
    // Only the parts the repaint region touches are painted, matching the partial update() calls
    // elsewhere.
    if (event->rect().intersects(headerRect()))
        paintHeader(p);
    if (event->rect().intersects(sliderRect())) {
        paintTrack(p);
        paintThumb(p);
    }
}

void AdjustSlider::paintHeader(QPainter& p)
{
    const QRect header = headerRect();
    const bool active = _activeShown;

    const QFont pf = pillFont();
    const QFontMetrics pm(pf);
    const int pw = pillWidth();
    const int ph = pm.height() + 2 * pillPadY;
    // The pill is right-aligned in the header and centred vertically.
    const QRectF pill(header.right() + 1 - pw, header.y() + (header.height() - ph) / 2.0, pw, ph);

    const QFont lf = labelFont(active);
    const QFontMetrics lm(lf);
    // The label gets the width left of the pill, less an 8-pixel gap, and is elided to fit it.
    const int labelWidth = qMax(0, int(pill.left()) - header.x() - 8);
    p.setFont(lf);
    p.setPen(active ? QuilraTheme::text() : QuilraTheme::muted());
    p.drawText(QRect(header.x(), header.y(), labelWidth, header.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(_label, Qt::ElideRight, labelWidth));

    const double t = _pillMix;
    // Fill, border and text each blend from the idle to the gold look by _pillMix.
    const QColor fill = mix(QuilraTheme::withOpacity(ThemeRole::Raised, 0.65), QuilraTheme::withOpacity(ThemeRole::Gold, 0.18), t);
    const QColor border = mix(QuilraTheme::hairline(), QuilraTheme::withOpacity(ThemeRole::Gold, 0.45), t);
    const QColor textColour = mix(QuilraTheme::muted(), QuilraTheme::gold(), t);
    // The half-pixel inset lands the 1-pixel border on pixel centres.
    const QRectF pillPath = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the height, giving fully round ends.
    const double radius = qMin(pillRadius, pillPath.height() / 2);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pillPath, radius, radius);
    p.setFont(pf);
    p.setPen(textColour);
    p.drawText(pill, Qt::AlignCenter, _valueText);
}

void AdjustSlider::paintTrack(QPainter& p)
{
    const QRectF track = trackRect();
    if (track.width() <= 0)
        return;
    const double radius = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    p.fillPath(shape, QuilraTheme::raised());
    // The tool stages are raised too: a hairline edge keeps the track visible there.
    p.strokePath(shape, QPen(QuilraTheme::hairline(), 1));

    const std::vector<QColor> colours = toneColours(_tone);
    if (!colours.empty()) {
        QLinearGradient gradient(track.topLeft(), track.topRight());
        for (size_t i = 0; i < colours.size(); ++i) {
            QColor c = colours[i];
            c.setAlphaF(0.55f);
            // Three colours sit at 0, 0.5 and 1; five at steps of 0.25.
            gradient.setColorAt(double(i) / double(colours.size() - 1), c);
        }
        p.fillPath(shape, gradient);
        // A 28% black layer over the gradient.
        p.fillPath(shape, QColor(0, 0, 0, qRound(0.28 * 255)));
    }

    // Clamped so the fill never reaches past the track.
    const double t = safeClamp(thumbCenterX(), track.left(), track.right());
    const QColor fill = QuilraTheme::withOpacity(ThemeRole::Gold, 0.92);
    // The fill's thumb end is always under the thumb (radius 8 > the track's 3), so only its
    // other end needs the track's shape: rounded at the left end, straight at the centre.
    if (!isBipolar()) {
        // Fills from the left end to the thumb, skipped when under half a pixel.
        if (t - track.left() > 0.5) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(track.left(), track.top(), t - track.left(), track.height()), radius, radius);
        }
        return;
    }
    const double m = track.center().x();
    // A bipolar fill runs from the centre to the thumb on whichever side it is.
    if (std::abs(t - m) > 0.5)
        p.fillRect(QRectF(qMin(m, t), track.top(), std::abs(t - m), track.height()), fill);
    QPen tick(QuilraTheme::withOpacity(ThemeRole::Muted, 0.70), 1.25);
    tick.setCapStyle(Qt::RoundCap);
    p.setPen(tick);
    // The centre tick reaches 3 pixels above and below the track.
    p.drawLine(QPointF(m, track.top() - 3), QPointF(m, track.bottom() + 3));
}

void AdjustSlider::paintThumb(QPainter& p)
{
    const QRectF track = trackRect();
    const QPointF c(thumbCenterX(), track.center().y());
    // The thumb grows from radius 8 to 9 while dragged.
    const double r = _dragging ? 9.0 : 8.0;
    p.setPen(Qt::NoPen);
    // The halo shows while dragging, hovered or focused from the keyboard.
    if (_dragging || _hovered || (_keyFocus && hasFocus())) {
        p.setBrush(QuilraTheme::withOpacity(ThemeRole::Gold, 0.12));
        p.drawEllipse(c, haloRadius, haloRadius);
    }
    p.setBrush(QColor(0, 0, 0, qRound(0.35 * 255)));
    // The shadow is a larger disc 1 pixel lower, painted before the thumb so it shows only around
    // it.
    p.drawEllipse(c + QPointF(0, 1), r + 1.5, r + 1.5);
    p.setBrush(QuilraTheme::text());
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QuilraTheme::withOpacity(ThemeRole::Gold, 0.55), 1.5));
    p.drawEllipse(c, r, r);
    // The keyboard's ring goes around the thumb, which the arrow keys move.
    if (_keyFocus && FocusRings::hasKeyboardFocus(this)) {
        // The ring sits 5 pixels outside the thumb's edge.
        const double ring = r + 5;
        FocusRings::paint(p, QRectF(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring), ring);
    }
}

} // namespace quilra
