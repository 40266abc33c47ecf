#pragma once

#include <QPointer>
#include <QWidget>

namespace quilra {

// Enables or disables `widget` without losing the user's place. Qt hands the focus of a
// control that is disabled to whatever follows it in the window's chain, which may lie in
// another part of the window (the rail after the last button of a tool). Here it goes to the
// nearest control still enabled around it instead: the next one inside the closest enclosing
// widget that has one. When the control is enabled again while the focus still waits where
// it was put, the control takes it back.
void setEnabledKeepingFocus(QWidget* widget, bool enabled);

// Gives the focus to a control in `area` that the user can reach: the one that had it last
// there when it still can take it, else the first one Tab reaches. False when there is none.
bool focusInto(QWidget* area);

// Where the focus goes back to when an overlay (a sheet, a full-window page) leaves: left to
// Qt, the focus of a widget that hides goes to whatever follows it in the window's chain,
// often the window's first control, and that of a widget destroyed goes nowhere.
class FocusReturn {
public:
    // Remembers the control that has the focus now.
    void capture();
    // Gives the remembered control the focus when the focus is in `leaving` (or on nothing,
    // or on a control hidden or disabled) and the control can take it. Called as `leaving`
    // goes, before Qt moves the focus on.
    void giveBack(const QObject* leaving);

private:
    QPointer<QWidget> _to;
};

} // namespace quilra
