#include "main_window.h"

namespace quilra {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    resize(1440, 900);
    setMinimumSize(480, 360);
}

} // namespace quilra
