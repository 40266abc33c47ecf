#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;

namespace quilra {

// The application's one window; its content is the App's. It brings the main menu: "Quit"
// and the standard edit actions, which act on the text field in focus.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1366, 860};
    static constexpr QSize minimumWindowSize{360, 560};

    explicit MainWindow(QWidget* parent = nullptr);

    // The default size within the screen's available area, never below the minimum.
    static QSize initialSize(const QRect& available);

    QAction* quitAction() const { return _quit; }
    QMenu* editMenu() const { return _edit; }

private:
    void _buildMenus();
    void _updateEditActions(bool precise);

    QAction* _quit = nullptr;
    QMenu* _edit = nullptr;
};

} // namespace quilra
