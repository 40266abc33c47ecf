#pragma once

#include <QMainWindow>
#include <QMargins>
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
    // The client area whose frame (the window manager's title bar and borders, `frame`)
    // lies within `available`, at the default size or less, centred in the room left.
    static QRect fittedGeometry(const QRect& available, const QMargins& frame);
    // Places the window so: once its frame is known, and only when the frame runs off.
    void fitFrame(const QRect& available, const QMargins& frame);

    QAction* quitAction() const { return _quit; }
    QMenu* editMenu() const { return _edit; }

protected:
    bool event(QEvent* event) override;

private:
    void _buildMenus();
    void _updateEditActions(bool precise);

    QAction* _quit = nullptr;
    QMenu* _edit = nullptr;
    // The frame is fitted once, the first time the window manager's frame is known.
    bool _frameFitted = false;
    QSize _initialSize;
};

} // namespace quilra
