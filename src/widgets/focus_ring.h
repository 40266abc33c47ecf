#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class QApplication;
class QPainter;
class QWidget;

namespace quilra {

class FocusRingFrame;

// Where the keyboard focus is, shown only while the keyboard is in use: a key press turns
// the rings on, a pointer press turns them off (a click gives focus without a ring), as a
// browser's focus-visible does.
//
// Every focusable control gets the accent ring drawn over its edge by one shared frame, with
// no code of its own. A control that shows focus inside itself (the gallery grid rings its
// current tile) sets `ownsFocusRing` and asks `hasKeyboardFocus`; text fields keep the style
// sheet's border, which shows whenever they take typing.
class FocusRings : public QObject {
    Q_OBJECT
public:
    // The dynamic property of a widget that paints its own ring.
    static constexpr const char* ownsFocusRing = "quilraOwnsFocusRing";
    // The dynamic property of a widget filled with the accent colour (as the "filled" style
    // class is): its ring gets a line of the background colour inside.
    static constexpr const char* accentFill = "quilraFocusOnAccent";
    // The dynamic property holding a widget's corner radius for the shared frame (default 6).
    static constexpr const char* ringRadius = "quilraFocusRadius";
    static constexpr double ringWidth = 2;

    // Watches `app`'s input; once per application (later calls do nothing).
    static void install(QApplication& app);
    // True while the keyboard, not the pointer, was used last.
    static bool keyboardActive();
    // The widget (a scroll area's viewport counts as its area) has the focus and the
    // keyboard is in use.
    static bool hasKeyboardFocus(const QWidget* widget);
    // The accent ring along the inside of `box`.
    static void paint(QPainter& p, const QRectF& box, double radius);
    // The widget the shared frame rings now, or none.
    static QWidget* ringedWidget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRings();
    void _setKeyboard(bool on);
    void _refresh();

    bool _keyboard = false;
    QPointer<QWidget> _focus;
    QPointer<FocusRingFrame> _frame;
};

} // namespace quilra
