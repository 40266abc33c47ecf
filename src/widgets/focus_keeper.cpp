#include "widgets/focus_keeper.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace quilra {

namespace {

// The control that gave up the focus and the one holding it meanwhile.
struct Parking {
    // QPointer turns null when the widget is destroyed, so a parking left behind never points at a
    // deleted control.
    QPointer<QWidget> owner;
    QPointer<QWidget> spot;
};

Parking& parking()
{
    static Parking parked;
    return parked;
}

// A control Tab can bring the focus to.
bool reachable(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled();
}

bool canHold(const QWidget* w, const QWidget* leaving)
{
    // Controls inside the leaving widget are excluded, because they are disabled along with it.
    return w != leaving && !leaving->isAncestorOf(w) && reachable(w);
}

QWidget* nearestControl(QWidget* leaving)
{
    // Widens the search one ancestor at a time: first the next focus-chain control inside the
    // parent, then inside the grandparent, and so on, stopping once the window has been searched.
    for (QWidget* scope = leaving->parentWidget(); scope; scope = scope->parentWidget()) {
        for (QWidget* w = leaving->nextInFocusChain(); w && w != leaving; w = w->nextInFocusChain()) {
            if (scope->isAncestorOf(w) && canHold(w, leaving))
                return w;
        }
        if (scope->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void setEnabledKeepingFocus(QWidget* widget, bool enabled)
{
    // Returns early for a null widget, or when the widget is already in the requested state.
    if (!widget || widget->testAttribute(Qt::WA_Disabled) == !enabled)
        return;
    Parking& parked = parking();
    if (!enabled) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == widget || widget->isAncestorOf(focused))) {
            if (QWidget* spot = nearestControl(widget)) {
                // A control holding the focus for another passes that one on.
                if (!parked.owner || parked.spot != focused)
                    parked.owner = focused;
                parked.spot = spot;
                spot->setFocus(Qt::OtherFocusReason);
            }
        }
        widget->setEnabled(false);
        return;
    }
    widget->setEnabled(true);
    QWidget* owner = parked.owner;
    if (!owner || (owner != widget && !widget->isAncestorOf(owner)))
        return;
    const bool waiting = parked.spot && QApplication::focusWidget() == parked.spot;
    parked = {};
    if (waiting && owner->isVisible() && owner->isEnabled())
        owner->setFocus(Qt::OtherFocusReason);
}

bool focusInto(QWidget* area)
{
    if (!area || !area->isVisible() || !area->isEnabled())
        return false;
    QWidget* last = area->focusWidget();
    // Prefers the area's remembered focus widget, but checks it again, since it may have been
    // hidden, disabled or set to take no focus since then.
    if (last && last != area && area->isAncestorOf(last) && last->focusPolicy() != Qt::NoFocus && last->isVisible()
        && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return true;
    }
    for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain()) {
        if (area->isAncestorOf(w) && reachable(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void FocusReturn::capture()
{
    _to = QApplication::focusWidget();
}

void FocusReturn::giveBack(const QObject* leaving)
{
    QWidget* to = _to;
    // Cleared first, so a capture is given back at most once.
    _to = nullptr;
    QWidget* focused = QApplication::focusWidget();
    // The focus counts as lost when nothing has it, when it sits on a hidden or disabled control,
    // or when it or any of its ancestors is `leaving`.
    bool lost = !focused || !focused->isVisible() || !focused->isEnabled();
    for (const QWidget* w = focused; w && !lost; w = w->parentWidget())
        lost = static_cast<const QObject*>(w) == leaving;
    if (lost && to && to->isVisible() && to->isEnabled())
        to->setFocus(Qt::OtherFocusReason);
}

} // namespace quilra
