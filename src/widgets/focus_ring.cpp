/*
 * Draws a gold ring on the focused control only while the user is working from the keyboard.
 * FocusRings is a single application-wide event filter. Key presses and Tab, Backtab or shortcut
 * focus moves turn keyboard mode on; pointer, touch and tablet presses turn it off. Each mode
 * change or focus move runs _refresh(). _refresh() keeps at most one FocusRingFrame child over the
 * focused control, or deletes it. It also repaints controls that draw their own ring through
 * hasKeyboardFocus(). Text fields and windows never get the frame.
 */
#include "widgets/focus_ring.h"

#include "app/theme.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace quilra {

namespace {

// The control's own corner radius: set on it, or that of its style class.
double radiusOf(const QWidget* w)
{
    // A radius property set on the widget wins over its style class: chip gives 8, navItem 16, and
    // any other class 6.
    const QVariant radius = w->property(FocusRings::ringRadius);
    if (radius.isValid())
        return radius.toDouble();
    const QString styleClass = w->property(QuilraTheme::styleClassProperty).toString();
    if (styleClass == QLatin1String("chip"))
        return 8;
    if (styleClass == QLatin1String("navItem"))
        return 16;
    return 6;
}

// Filled with the accent colour, which the accent ring would vanish into.
bool onAccent(const QWidget* w)
{
    return w->property(FocusRings::accentFill).toBool()
        || w->property(QuilraTheme::styleClassProperty).toString() == QLatin1String("filled");
}

} // namespace

// The ring over the focused control: a child raised above the control's own children,
// following its size, transparent to the pointer.
class FocusRingFrame : public QWidget {
public:
    explicit FocusRingFrame(QWidget* target) : QWidget(target)
    {
        setObjectName(QStringLiteral("focusRingFrame"));
        // Transparent to the pointer so clicks reach the control beneath; with no system
        // background, only the ring strokes cover the control.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Watches the target so the ring keeps its size and stays above children added later.
        target->installEventFilter(this);
        follow();
    }

    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Without the raise on ChildAdded, a newly added child would stack above the ring and hide
        // it.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            follow();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRectF box(rect());
        const double radius = radiusOf(parentWidget());
        FocusRings::paint(p, box, radius);
        if (onAccent(parentWidget())) {
            // A line of the background colour just inside the ring shows it on an accent fill.
            const double inset = FocusRings::ringWidth * 1.5;
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QuilraTheme::background(), FocusRings::ringWidth));
            const double inner = std::max(0.0, radius - FocusRings::ringWidth);
            p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), inner, inner);
        }
    }
};

namespace {

// Set by install() and reset to null through the destroyed connection, so the static queries
// answer false once the object is gone.
FocusRings* instance = nullptr;

// A modifier pressed alone, such as Shift held before a click, does not switch to keyboard mode.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
           || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// Text fields show focus by their border whenever they take typing, clicked into or not.
bool isTextField(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool wantsFrame(const QWidget* w)
{
    // Controls marked ownsFocusRing draw their own ring, so they only get repainted by repaint()
    // below.
    return w->isVisible() && !w->isWindow() && !w->property(FocusRings::ownsFocusRing).toBool() && !isTextField(w);
}

void repaint(QWidget* w)
{
    if (!w || !w->property(FocusRings::ownsFocusRing).toBool())
        return;
    // A scroll area paints its content in its viewport, so updating only the area would leave a
    // ring drawn there stale.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        area->viewport()->update();
    w->update();
}

} // namespace

FocusRings::FocusRings() : QObject(qApp)
{
    setObjectName(QStringLiteral("focusRings"));
}

void FocusRings::install(QApplication& app)
{
    // A second install is a no-op, which keeps it to one filter and one frame per application.
    if (instance)
        return;
    instance = new FocusRings;
    app.installEventFilter(instance);
    // Every focus move, including one made from code, runs _refresh(), not only moves the filter
    // sees as key or pointer events.
    connect(&app, &QApplication::focusChanged, instance, [](QWidget*, QWidget*) { instance->_refresh(); });
    connect(instance, &QObject::destroyed, [] { instance = nullptr; });
}

bool FocusRings::keyboardActive()
{
    return instance && instance->_keyboard;
}

bool FocusRings::hasKeyboardFocus(const QWidget* widget)
{
    return widget && keyboardActive() && widget->hasFocus();
}

void FocusRings::paint(QPainter& p, const QRectF& box, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QuilraTheme::gold(), ringWidth));
    // Inset by half the pen width so the whole stroke lies inside `box`.
    const double inset = ringWidth / 2;
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.restore();
}

QWidget* FocusRings::ringedWidget()
{
    if (!instance || !instance->_frame || instance->_frame->isHidden())
        return nullptr;
    return instance->_frame->parentWidget();
}

bool FocusRings::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!isModifierKey(static_cast<QKeyEvent*>(event)->key()))
            _setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        _setKeyboard(false);
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            _setKeyboard(true);
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
        // A focused control shown or hidden (a page switch) takes or drops its ring.
        if (watched == _focus.data())
            _refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRings::_setKeyboard(bool on)
{
    // Repeated keys, or clicks in the same mode, skip the refresh.
    if (on == _keyboard)
        return;
    _keyboard = on;
    _refresh();
}

void FocusRings::_refresh()
{
    QWidget* now = QApplication::focusWidget();
    if (_focus != now) {
        // Repaints the previous focus owner, so a ring it drew itself goes away.
        repaint(_focus);
        _focus = now;
    }
    QWidget* ringed = _keyboard && now && wantsFrame(now) ? now : nullptr;
    if (ringed) {
        // The frame is a child of the ringed control, so it is replaced whenever the ring moves to
        // another control.
        if (!_frame || _frame->parentWidget() != ringed) {
            delete _frame.data();
            _frame = new FocusRingFrame(ringed);
        }
        _frame->follow();
        _frame->show();
    } else if (_frame) {
        // Deleted rather than hidden, so no frame stays a child of a control that lost its ring.
        delete _frame.data();
    }
    // Repaints the new owner, so a control that draws its own ring can check hasKeyboardFocus()
    // with the current mode.
    repaint(now);
}

} // namespace quilra
