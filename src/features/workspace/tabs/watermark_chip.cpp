/*
 * A checkable chip whose checked state changes only through setSelected, because nextCheckState
 * does nothing, so a click just emits tapped. A single-shot timer started on a left press turns a
 * held press into longPressed. Once it fires, the button is set up and move and release events
 * cannot make it click. With long presses on, a right click also emits longPressed.
 */
#include "features/workspace/tabs/watermark_chip.h"

#include "app/theme.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTimer>

namespace quilra {

WatermarkChip::WatermarkChip(const QString& label, QWidget* parent) : QPushButton(parent), _pressTimer(new QTimer(this))
{
    setCheckable(true);
    setFont(QuilraTheme::font(12));
    setCursor(Qt::PointingHandCursor);
    QuilraTheme::setStyleClass(this, QStringLiteral("chip"));
    _pressTimer->setSingleShot(true);
    _pressTimer->setInterval(longPressMs);
    connect(_pressTimer, &QTimer::timeout, this, &WatermarkChip::firePress);
    connect(this, &QPushButton::clicked, this, &WatermarkChip::tapped);
    setLabel(label);
}

void WatermarkChip::setLabel(const QString& label)
{
    // The empty-text test lets the constructor's first call set the text even when the new label
    // equals the stored one.
    if (label == _label && !text().isEmpty())
        return;
    _label = label;
    // Elided to 150 px in the chip's own font; the tooltip carries the full label only when it was
    // cut.
    const QString shown = QFontMetrics(font()).elidedText(label, Qt::ElideRight, maxLabelWidth);
    setText(shown);
    setToolTip(shown == label ? QString() : label);
    setAccessibleName(label);
}

void WatermarkChip::setSelected(bool selected)
{
    _selected = selected;
    if (isChecked() != selected)
        setChecked(selected);
}

// The owner decides what is selected: a click never flips the check mark itself.
void WatermarkChip::nextCheckState() {}

void WatermarkChip::mousePressEvent(QMouseEvent* event)
{
    // Cleared on every press so an earlier long press cannot block this press's click.
    _longPressFired = false;
    if (_longPressEnabled && event->button() == Qt::LeftButton)
        _pressTimer->start();
    QPushButton::mousePressEvent(event);
}

void WatermarkChip::mouseMoveEvent(QMouseEvent* event)
{
    // After a long press the button must not become "down" again, or the release would click.
    if (_longPressFired)
        return;
    QPushButton::mouseMoveEvent(event);
}

void WatermarkChip::mouseReleaseEvent(QMouseEvent* event)
{
    _pressTimer->stop();
    // The button is set up before the base release runs, so the base finds it up and reports no
    // click.
    if (_longPressFired && event->button() == Qt::LeftButton)
        setDown(false);
    QPushButton::mouseReleaseEvent(event);
    // Cleared only after the base release, which the flag still guards for the move handling
    // above.
    _longPressFired = false;
}

void WatermarkChip::contextMenuEvent(QContextMenuEvent* event)
{
    if (!_longPressEnabled) {
        QPushButton::contextMenuEvent(event);
        return;
    }
    event->accept();
    Q_EMIT longPressed();
}

void WatermarkChip::firePress()
{
    // When the press already ended or the pointer left the chip, the button is not down and the
    // timer does nothing.
    if (!isDown())
        return;
    _longPressFired = true;
    setDown(false);
    Q_EMIT longPressed();
}

} // namespace quilra
