/*
 * A horizontally scrolling row of pill buttons built on QScrollArea. setItems rebuilds the pills
 * inside an inner row widget, setSelectedIndex moves the highlight and scrolls the chosen pill
 * into view, and a click on a pill only emits selected(index). The two cue buttons are children of
 * the scroll area itself, not of the row, so they stay over the viewport's ends while the row
 * scrolls under them. updateCues places and shows them whenever the scroll bar's value or range
 * changes or the bar resizes, and a cue's click runs scrollTowards; the wheel scrolls the row
 * sideways.
 */
#include "widgets/adjust_segment_bar.h"

#include "app/theme.h"
#include "widgets/icons.h"
#include "widgets/segment_pill.h"
#include "widgets/segment_scroll_cue.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace quilra {

AdjustSegmentBar::AdjustSegmentBar(QWidget* parent)
    : QScrollArea(parent), _leadingCue(new SegmentScrollCue(SegmentScrollCue::End::Leading, this)),
      _trailingCue(new SegmentScrollCue(SegmentScrollCue::End::Trailing, this)), _row(new QWidget),
      _layout(new QHBoxLayout(_row))
{
    setObjectName(QStringLiteral("adjustSegmentBar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar shows whatever panel it sits on.
    viewport()->setAutoFillBackground(false);
    _row->setObjectName(QStringLiteral("adjustSegmentRow"));
    _row->setAutoFillBackground(false);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(pillGap);
    // The stretch stays last because pills are inserted at indices before it, so they pack to the
    // left and any spare width goes after them.
    _layout->addStretch(1);
    setWidget(_row);
    _leadingCue->setObjectName(QStringLiteral("segmentScrollLeft"));
    _trailingCue->setObjectName(QStringLiteral("segmentScrollRight"));
    // Both start hidden until updateCues finds pills clipped at their end.
    for (SegmentScrollCue* cue : {_leadingCue, _trailingCue}) {
        cue->hide();
        connect(cue, &QAbstractButton::clicked, this, [this, cue] { scrollTowards(cue); });
    }
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &AdjustSegmentBar::updateCues);
    // The range changes when the row or the viewport changes width, for example after setItems, so
    // the cues are re-evaluated then too.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &AdjustSegmentBar::updateCues);
}

AdjustSegmentBar::AdjustSegmentBar(const QList<AdjustSegmentItem>& items, QWidget* parent) : AdjustSegmentBar(parent)
{
    setItems(items);
}

void AdjustSegmentBar::setItems(const QList<AdjustSegmentItem>& items)
{
    if (items == _items)
        return;
    _items = items;
    // Every old pill goes before the new ones are built, so index i of _pills always matches index
    // i of _items.
    for (SegmentPill* pill : std::as_const(_pills))
        delete pill;
    _pills.clear();
    for (int i = 0; i < _items.size(); ++i) {
        auto* pill = new SegmentPill(_items[i].icon, _items[i].label, _row);
        pill->setObjectName(QStringLiteral("segmentPill%1").arg(i));
        // The current selection carries over by index; a selection past the new count highlights
        // nothing.
        pill->setSelected(i == _selected, false);
        // The index is captured by value; the bar never changes its own selection on a click.
        connect(pill, &QAbstractButton::clicked, this, [this, i] { Q_EMIT selected(i); });
        _layout->insertWidget(i, pill);
        _pills.push_back(pill);
    }
    // sizeHint sums the pills' widths, so enclosing layouts must re-read it.
    updateGeometry();
}

void AdjustSegmentBar::setSelectedIndex(int index)
{
    if (index == _selected)
        return;
    _selected = index;
    for (int i = 0; i < _pills.size(); ++i)
        _pills[i]->setSelected(i == index, isVisible());
    revealSelected();
}

void AdjustSegmentBar::revealSelected()
{
    // Clear of the cues, which lie over the ends of the viewport.
    if (SegmentPill* current = pill(_selected))
        ensureWidgetVisible(current, SegmentScrollCue::cueWidth, 0);
}

void AdjustSegmentBar::updateCues()
{
    const QScrollBar* bar = horizontalScrollBar();
    const QRect area = viewport()->geometry();
    _leadingCue->setGeometry(area.left(), area.top(), SegmentScrollCue::cueWidth, area.height());
    // QRect::right() is left + width - 1, hence the + 1: with a viewport 300 wide at x 0 and a cue
    // 24 wide, the trailing cue starts at 276.
    _trailingCue->setGeometry(area.right() + 1 - SegmentScrollCue::cueWidth, area.top(), SegmentScrollCue::cueWidth,
                              area.height());
    // With everything fitting the range is 0..0, so both cues hide.
    _leadingCue->setVisible(bar->value() > bar->minimum());
    _trailingCue->setVisible(bar->value() < bar->maximum());
    // Raised so they paint above the viewport, which is their sibling.
    _leadingCue->raise();
    _trailingCue->raise();
}

void AdjustSegmentBar::scrollTowards(const SegmentScrollCue* cue)
{
    QScrollBar* bar = horizontalScrollBar();
    // The edges of the part of the row the cues leave uncovered, in row coordinates: with value
    // 100, viewport 300 and cue 24, left is 124 and right is 376.
    const int left = bar->value() + SegmentScrollCue::cueWidth;
    const int right = bar->value() + viewport()->width() - SegmentScrollCue::cueWidth;
    if (cue->end() == SegmentScrollCue::End::Trailing) {
        for (const SegmentPill* p : std::as_const(_pills)) {
            // The first pill reaching under the trailing cue is scrolled to end just before it: a
            // pill with right() 399 gives 400 + 24 - 300 = 124.
            if (p->geometry().right() >= right) {
                bar->setValue(p->geometry().right() + 1 + SegmentScrollCue::cueWidth - viewport()->width());
                return;
            }
        }
        bar->setValue(bar->maximum());
        return;
    }
    // Walking backwards finds the nearest pill starting under the leading cue; it is scrolled to
    // start just after it: left 110 gives 86.
    for (auto it = _pills.crbegin(); it != _pills.crend(); ++it) {
        if ((*it)->geometry().left() < left) {
            bar->setValue((*it)->geometry().left() - SegmentScrollCue::cueWidth);
            return;
        }
    }
    bar->setValue(bar->minimum());
}

void AdjustSegmentBar::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateCues();
    // Once the pills are laid out, the selected one must be on screen.
    QMetaObject::invokeMethod(this, &AdjustSegmentBar::revealSelected, Qt::QueuedConnection);
}

SegmentPill* AdjustSegmentBar::pill(int index) const
{
    // Any index outside the pills, including -1 for no selection, gives null.
    return index >= 0 && index < _pills.size() ? _pills[index] : nullptr;
}

QSize AdjustSegmentBar::sizeHint() const
{
    int width = 0;
    for (const SegmentPill* p : _pills)
        width += p->sizeHint().width();
    // Three pills 80 wide give 240 + 2 × 6 = 252.
    width += pillGap * qMax(0, int(_pills.size()) - 1);
    return {width, barHeight};
}

QSize AdjustSegmentBar::minimumSizeHint() const
{
    // A zero minimum width lets the bar shrink to any width and scroll instead.
    return {0, barHeight};
}

void AdjustSegmentBar::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel has only a vertical axis; the row scrolls sideways.
    const QPoint delta = event->angleDelta();
    // A touchpad's sideways swipe is used as is; otherwise the vertical wheel drives the row.
    const int amount = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // Nothing to scroll: the ignored event goes on to the parent.
    if (bar->maximum() <= 0) {
        event->ignore();
        return;
    }
    // One wheel notch (120) moves 60 pixels; turning up moves towards the start.
    bar->setValue(bar->value() - amount / 2);
    event->accept();
}

} // namespace quilra
