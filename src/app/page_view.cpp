#include "app/page_view.h"

#include "platform/math/safe_clamp.h"
#include "widgets/focus_keeper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace quilra {

namespace {

// A swipe moves one page once the fingers have travelled this far.
constexpr double wheelSwipeDistance = 80;
// A gap between wheel events this long ends a swipe.
constexpr qint64 wheelGestureGapMs = 250;
// A drag released past this fraction of the width moves to the neighbour page.
constexpr double dragPageFraction = 0.2;

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("phoneBody"));
    _animation->setDuration(static_cast<int>(animationDuration.count()));
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toDouble()); });
    connect(_animation, &QVariantAnimation::finished, this, [this] { _settle(_target, _targetByUser); });
}

void PageView::setPages(const QList<QWidget*>& pages, int current)
{
    _animation->stop();
    _pages.clear();
    for (QWidget* page : pages) {
        page->setParent(this);
        _pages << QPointer<QWidget>(page);
    }
    jumpToPage(current);
}

int PageView::_clampPage(int i) const { return safeClamp(i, 0, std::max(0, _count() - 1)); }

bool PageView::isMoving() const { return _dragging || _animation->state() == QAbstractAnimation::Running; }

void PageView::animateToPage(int i)
{
    i = _clampPage(i);
    _animation->stop();
    _target = i;
    _targetByUser = false;
    _animation->setStartValue(_offset);
    _animation->setEndValue(static_cast<double>(i * width()));
    _animation->start();
}

void PageView::jumpToPage(int i)
{
    _animation->stop();
    _target = _clampPage(i);
    _setOffset(static_cast<double>(_target * width()));
}

void PageView::_settle(int page, bool byUser)
{
    _target = page;
    _setOffset(static_cast<double>(page * width()));
    if (byUser)
        Q_EMIT pageChanged(page);
}

void PageView::_setOffset(double offset)
{
    _offset = offset;
    _layoutPages();
}

void PageView::_layoutPages()
{
    const int w = width();
    const int h = height();
    QList<QWidget*> leaving;
    for (int i = 0; i < _count(); ++i) {
        QWidget* page = _pages[i];
        if (!page)
            continue;
        const int x = static_cast<int>(std::lround(i * w - _offset));
        page->setGeometry(x, 0, w, h);
        // Pages out of sight are hidden, so that focus and painting stay on the visible ones.
        if (x < w && x + w > 0)
            page->setVisible(true);
        else if (page->isVisible())
            leaving << page;
    }
    for (QWidget* page : std::as_const(leaving)) {
        // Left to Qt, the focus of a page that hides goes to whatever follows it in the
        // window's chain; it goes to the page the view rests on instead.
        const QWidget* focused = QApplication::focusWidget();
        if (focused && page->isAncestorOf(focused) && _target >= 0 && _target < _count())
            focusInto(_pages[_target]);
        page->setVisible(false);
    }
}

void PageView::resizeEvent(QResizeEvent*)
{
    if (_animation->state() == QAbstractAnimation::Running) {
        const bool byUser = _targetByUser;
        _animation->stop();
        _settle(_target, byUser);
        return;
    }
    if (!_dragging)
        _offset = static_cast<double>(_target * width());
    _layoutPages();
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    // Only presses that no page control took arrive here.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressAt = event->position();
    _pressOffset = _offset;
    _dragging = false;
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt)
        return;
    const QPointF delta = event->position() - *_pressAt;
    if (!_dragging) {
        if (std::abs(delta.x()) < QApplication::startDragDistance() || std::abs(delta.x()) < std::abs(delta.y()))
            return;
        _dragging = true;
        _animation->stop();
        _pressOffset = _offset;
        *_pressAt = event->position();
        return;
    }
    const double maxOffset = std::max(0, (_count() - 1) * width());
    _setOffset(safeClamp(_pressOffset - delta.x(), 0.0, maxOffset));
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressAt)
        return;
    const bool dragged = _dragging;
    _pressAt.reset();
    _dragging = false;
    if (!dragged)
        return;
    event->accept();
    const int w = std::max(1, width());
    const double moved = _offset - _target * w;
    int page = _target;
    if (moved > w * dragPageFraction)
        page = _target + 1 + static_cast<int>((moved - w * dragPageFraction) / w);
    else if (moved < -w * dragPageFraction)
        page = _target - 1 - static_cast<int>((-moved - w * dragPageFraction) / w);
    page = _clampPage(page);
    animateToPage(page);
    _targetByUser = true;
}

void PageView::wheelEvent(QWheelEvent* event)
{
    // Only wheel events that no page control took arrive here.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const double dx = !pixels.isNull() ? pixels.x() : angle.x() * wheelSwipeDistance / 120.0;
    const double dy = !pixels.isNull() ? pixels.y() : angle.y();
    if (std::abs(dx) <= std::abs(dy) || dx == 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (!_lastWheel.isValid() || _lastWheel.elapsed() > wheelGestureGapMs || event->phase() == Qt::ScrollBegin) {
        _wheelSum = 0;
        _wheelLocked = false;
    }
    _lastWheel.start();
    if (_wheelLocked)
        return;
    _wheelSum += dx;
    if (std::abs(_wheelSum) < wheelSwipeDistance)
        return;
    // Fingers moving left scroll the content left: the next page.
    const int page = _clampPage(_target + (_wheelSum < 0 ? 1 : -1));
    _wheelLocked = true;
    _wheelSum = 0;
    if (page == _target)
        return;
    animateToPage(page);
    _targetByUser = true;
}

} // namespace quilra
