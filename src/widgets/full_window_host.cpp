/*
 * Keeps a stack of full-window pages over the host's laid-out content. push makes a page a child
 * of the host and sizes it to the host's rect, then watches it for Hide and destruction; on the
 * first page it also saves the focus beneath and disables the content. _pop is reached from the
 * destroyed signal or from eventFilter on a hide. It drops the page and any dead entries, and when
 * the list empties it re-enables the content, calls onCoveredChanged and hands the focus back.
 */
#include "widgets/full_window_host.h"

#include <QEvent>
#include <QLayout>

namespace quilra {

FullWindowHost::FullWindowHost(QWidget* parent) : QWidget(parent) {}

FullWindowHost::~FullWindowHost()
{
    // The pages die with the host's children, after this part of it is gone.
    for (const QPointer<QWidget>& page : std::as_const(_pages)) {
        if (page) {
            // Detaching here keeps a destroyed signal or Hide, sent while the children are torn
            // down, from reaching _pop on a host that is half gone.
            disconnect(page, nullptr, this, nullptr);
            page->removeEventFilter(this);
        }
    }
}

FullWindowHost* FullWindowHost::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<FullWindowHost*>(w))
            return host;
    }
    return nullptr;
}

void FullWindowHost::push(QWidget* page)
{
    // A null or already-listed page is ignored, so no page is ever listed twice.
    if (!page || _pages.contains(page))
        return;
    // Read before the append, so only the change from uncovered to covered captures focus and
    // disables the content.
    const bool first = !covered();
    page->setParent(this);
    page->setGeometry(rect());
    _pages.append(page);
    page->installEventFilter(this);
    connect(page, &QObject::destroyed, this, &FullWindowHost::_pop);
    if (first) {
        _focusBeneath.capture();
        // Runs after the append, so the new page, now a child of the host, is skipped as one of
        // _pages.
        _disableBeneath();
    }
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
    if (first) {
        onCoveredChanged(true);
        Q_EMIT coveredChanged(true);
    }
}

QWidget* FullWindowHost::topPage() const
{
    // Walks from the newest entry and skips destroyed pages, whose guarded pointers read null.
    for (auto it = _pages.crbegin(); it != _pages.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

void FullWindowHost::_pop(QObject* page)
{
    // A second _pop for the same page (a hide, then its destruction) finds the list already empty
    // and restores nothing twice.
    const bool wasCovered = !_pages.isEmpty();
    // Also prunes entries whose page is already destroyed; a page that is not listed changes
    // nothing.
    _pages.removeIf([page](const QPointer<QWidget>& p) { return !p || p == page; });
    if (wasCovered && _pages.isEmpty()) {
        // Re-enabled before the focus is given back, since a disabled widget cannot take focus.
        _enableBeneath();
        onCoveredChanged(false);
        _focusBeneath.giveBack(page);
        Q_EMIT coveredChanged(false);
    }
}

void FullWindowHost::_disableBeneath()
{
    _disabled.clear();
    // The content is what the host's layout holds; overlays of the window (notices) stay.
    if (!layout())
        return;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Only enabled, non-window widgets held by the layout are disabled and remembered, so
        // widgets that were already disabled stay disabled after _enableBeneath.
        if (!w || w->isWindow() || _pages.contains(w) || !w->isEnabled() || layout()->indexOf(w) < 0)
            continue;
        w->setEnabled(false);
        _disabled.append(w);
    }
}

void FullWindowHost::_enableBeneath()
{
    for (const QPointer<QWidget>& w : std::as_const(_disabled)) {
        if (w)
            w->setEnabled(true);
    }
    _disabled.clear();
}

void FullWindowHost::onCoveredChanged(bool) {}

bool FullWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        // isVisibleTo(this) stays true for a page hidden only because the host or window hid, so
        // only a page hidden itself is popped.
        if (auto* page = qobject_cast<QWidget*>(watched); page && _pages.contains(page) && !page->isVisibleTo(this)) {
            page->removeEventFilter(this);
            _pop(page);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FullWindowHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const QPointer<QWidget>& page : std::as_const(_pages)) {
        if (page)
            page->setGeometry(rect());
    }
}

} // namespace quilra
