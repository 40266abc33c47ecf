/*
 * Builds the main window's menus and sizes it to fit the screen. The constructor sizes the client
 * area from the primary screen before the window manager has reported a frame. Once the window is
 * visible, event() works out the frame from the difference between frameGeometry and geometry, and
 * fitFrame recentres the window only if the framed window overruns the available area. This
 * happens once and is skipped when the size has changed meanwhile. The Edit menu's actions carry
 * their command in the action data; _updateEditActions enables them cheaply on each focus change
 * and checks each command precisely only when the menu opens.
 */
#include "main_window.h"

#include "edit_actions.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace quilra {

namespace {

QIcon applicationIcon()
{
    QIcon icon;
    // The PNG serves 256-pixel requests, while the SVG lets Qt render any other size.
    icon.addFile(QStringLiteral(":/assets/icons/quilra-zq-studio.png"), QSize(256, 256));
    icon.addFile(QStringLiteral(":/assets/icons/quilra-zq-studio.svg"));
    return icon;
}

struct EditEntry {
    EditCommand command;
    const char* label;
    QKeySequence::StandardKey key;
    const char* objectName;
};

// Separators go in before Cut and before Select All, giving three groups: undo and redo, clipboard
// and delete, select all.
constexpr EditEntry editEntries[] = {
    {EditCommand::Undo, "Undo", QKeySequence::Undo, "editUndoAction"},
    {EditCommand::Redo, "Redo", QKeySequence::Redo, "editRedoAction"},
    {EditCommand::Cut, "Cut", QKeySequence::Cut, "editCutAction"},
    {EditCommand::Copy, "Copy", QKeySequence::Copy, "editCopyAction"},
    {EditCommand::Paste, "Paste", QKeySequence::Paste, "editPasteAction"},
    {EditCommand::Delete, "Delete", QKeySequence::Delete, "editDeleteAction"},
    {EditCommand::SelectAll, "Select All", QKeySequence::SelectAll, "editSelectAllAction"},
};

} // namespace

QSize MainWindow::initialSize(const QRect& available)
{
    if (!available.isValid())
        return defaultSize;
    // Example: a 1280×720 area gives max(360, min(1366, 1280)) = 1280 by max(560, min(860, 720)) =
    // 720; on a screen 500 tall the minimum of 560 wins and the window overruns it.
    const int w = std::max(minimumWindowSize.width(), std::min(defaultSize.width(), available.width()));
    const int h = std::max(minimumWindowSize.height(), std::min(defaultSize.height(), available.height()));
    return {w, h};
}

QRect MainWindow::fittedGeometry(const QRect& available, const QMargins& frame)
{
    // With no known screen the client sits just inside the frame's top-left corner, at the default
    // size.
    if (!available.isValid())
        return QRect(QPoint(frame.left(), frame.top()), defaultSize);
    // The client is sized in the room left once the frame is taken off, then the framed size is
    // centred. Example: 1920×1080 with a frame of 1, 30, 1, 1 gives a 1366×860 client, 1368×891
    // framed, so x = 276 + 1 = 277 and y = 94 + 30 = 124.
    const QSize client = initialSize(available.marginsRemoved(frame));
    const QSize outer = client.grownBy(frame);
    const int x = available.x() + std::max(0, (available.width() - outer.width()) / 2) + frame.left();
    const int y = available.y() + std::max(0, (available.height() - outer.height()) / 2) + frame.top();
    return {QPoint(x, y), client};
}

void MainWindow::fitFrame(const QRect& available, const QMargins& frame)
{
    // This is set before the early returns, so a maximised window or one that already fits is
    // never refitted later.
    _frameFitted = true;
    if (!available.isValid() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect outer = geometry().marginsAdded(frame);
    if (available.contains(outer))
        return;
    setGeometry(fittedGeometry(available, frame));
}

bool MainWindow::event(QEvent* event)
{
    // The base class handles the event first, so geometry() and frameGeometry() are already up to
    // date when they are read below.
    const bool handled = QMainWindow::event(event);
    // The window manager tells its frame only after the window is mapped. A size that the
    // host or the user chose meanwhile is theirs to keep.
    if (!_frameFitted && isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // A size other than the one set in the constructor came from the host or the user, so
        // fitting stops for good.
        if (size() != _initialSize) {
            _frameFitted = true;
            return handled;
        }
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        // A null frame means the window manager has not reported one yet, and the next move,
        // resize or show will try again.
        if (!frame.isNull()) {
            const QScreen* screen = this->screen();
            fitFrame(screen ? screen->availableGeometry() : QRect(), frame);
        }
    }
    return handled;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(applicationIcon());
    setMinimumSize(minimumWindowSize);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The window is not on a screen yet, so the primary screen's area is used.
    _initialSize = initialSize(screen ? screen->availableGeometry() : QRect());
    resize(_initialSize);
    _buildMenus();
}

void MainWindow::_buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    _quit = file->addAction(QStringLiteral("Quit"));
    _quit->setObjectName(QStringLiteral("quitAction"));
    // Spelled out: the standard Quit key is empty under some desktops.
    _quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // ApplicationShortcut makes Ctrl+Q work whichever window has focus.
    _quit->setShortcutContext(Qt::ApplicationShortcut);
    _quit->setMenuRole(QAction::QuitRole);
    connect(_quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    _edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    _edit->setObjectName(QStringLiteral("editMenu"));
    for (const EditEntry& entry : editEntries) {
        if (entry.command == EditCommand::Cut || entry.command == EditCommand::SelectAll)
            _edit->addSeparator();
        QAction* action = _edit->addAction(QString::fromLatin1(entry.label));
        action->setObjectName(QString::fromLatin1(entry.objectName));
        action->setShortcut(entry.key);
        // The command is stored as an int in the action data, and _updateEditActions casts it
        // back.
        action->setData(static_cast<int>(entry.command));
        const EditCommand command = entry.command;
        // The focus widget is looked up when the action fires, not when the menu is built.
        connect(action, &QAction::triggered, this, [command] { apply(command, QApplication::focusWidget()); });
    }
    connect(_edit, &QMenu::aboutToShow, this, [this] { _updateEditActions(true); });
    // Enabled only while a text field has focus, so that their keys stay free for the
    // screens' own shortcuts elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this] { _updateEditActions(false); });
    // Sets the initial enabled state before any focus change has happened.
    _updateEditActions(false);
}

void MainWindow::_updateEditActions(bool precise)
{
    QWidget* focus = QApplication::focusWidget();
    const bool textField = isTextField(focus);
    for (QAction* action : _edit->actions()) {
        if (action->isSeparator())
            continue;
        // Asking the clipboard can wait on another program, so only an opening menu does.
        action->setEnabled(precise ? canApply(static_cast<EditCommand>(action->data().toInt()), focus) : textField);
    }
}

} // namespace quilra
