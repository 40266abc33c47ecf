#pragma once

#include <QMainWindow>

namespace quilra {

// The application's one window; its content is the App's.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace quilra
