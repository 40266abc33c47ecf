#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace quilra {

// Shows the "Help & feedback" sheet over `context`'s window; completes when it has closed.
QCoro::Task<> showSupportSheet(QWidget* context);

} // namespace quilra
