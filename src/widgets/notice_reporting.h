#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace quilra {

// Runs a task that a screen without a controller starts (a picker, the help sheet); a failure
// shows the notice "<what>: <error>" at the bottom of the widget's window, `what` reading
// like "Could not show help". The window's notices are taken at once, so a failure after the
// widget is gone still shows.
void runWithNotice(QWidget* widget, QCoro::Task<> task, const char* what);

} // namespace quilra
