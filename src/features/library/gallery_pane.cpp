/*
 * Shows one of three stacked pages, chosen from the library controller's state: a spinner page,
 * the shared empty-state widget, or the photo grid. It also passes grid gestures back to the
 * controller or to the callbacks given at construction. The constructor builds the stack, connects
 * the grid's signals and the controller's changed() to sync(), then calls sync() once so the first
 * page already matches the controller. Between calls, sync() keeps the last chosen page in _shows
 * and the folder the grid last showed in _gridFolder. These two decide whether the grid resets its
 * view and takes focus.
 */
#include "features/library/gallery_pane.h"

#include "app/theme.h"
#include "features/library/gallery_empty_state.h"
#include "features/library/gallery_grid.h"
#include "features/library/library_controller.h"
#include "widgets/spinner.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QStackedLayout>

namespace quilra {

// The controller is held by reference and used directly by the tap handlers, so it must outlive
// the pane. The stack, pages, spinner and grid are parented to this widget or to the spinner page,
// so Qt deletes them with the pane.
GalleryPane::GalleryPane(LibraryController& controller, OnView onView, OnMenu onMenu, QWidget* parent)
    : QWidget(parent), _controller(controller), _onView(std::move(onView)), _onMenu(std::move(onMenu)),
      _stack(new QStackedLayout(this)), _spinnerPage(new QWidget(this)), _spinner(new Spinner(28, _spinnerPage)),
      _empty(new LibraryEmptyState(this)), _grid(new GalleryGrid(this))
{
    setObjectName(QStringLiteral("galleryPane"));
    // Filling with the theme background makes the pane's own colour show behind the bare spinner
    // page.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QuilraTheme::background());
    setPalette(pal);

    _spinnerPage->setObjectName(QStringLiteral("gallerySpinnerPage"));
    _spinner->setObjectName(QStringLiteral("gallerySpinner"));
    // A one-cell grid layout with AlignCenter keeps the spinner centred however the page is
    // resized.
    auto* centre = new QGridLayout(_spinnerPage);
    centre->addWidget(_spinner, 0, 0, Qt::AlignCenter);
    // The spinner page is added first, so it is current until sync() below picks a page; sync()
    // always selects pages by widget, never by index.
    _stack->addWidget(_spinnerPage);
    _stack->addWidget(_empty);
    _stack->addWidget(_grid);

    connect(_grid, &GalleryGrid::tapped, this, &GalleryPane::_onTap);
    connect(_grid, &GalleryGrid::doubleTapped, this, &GalleryPane::_onDoubleTap);
    // Menus are offered only for image entries, and only when a menu callback was given; folders
    // never get one.
    connect(_grid, &GalleryGrid::menuRequested, this, [this](const GalleryEntry& entry, QPoint globalPos) {
        if (_onMenu && entry.kind == GalleryEntryKind::image)
            _onMenu(entry, globalPos);
    });
    // Every controller change re-runs sync(); the direct call below brings the page in line before
    // any change arrives.
    connect(&_controller, &LibraryController::changed, this, &GalleryPane::sync);
    sync();
}

QString GalleryPane::emptyFolderMessage(const QString& baseName)
{
    // An empty base name, as QFileInfo gives for a root path, gets a generic sentence instead of
    // empty quotes. For example, "Shoot" becomes “Shoot” has no images or subfolders.
    if (baseName.isEmpty())
        return QStringLiteral("This folder has nothing to show yet.");
    return QStringLiteral("\u201C") + baseName + QStringLiteral("\u201D has no images or subfolders.");
}

void GalleryPane::sync()
{
    const LibraryController& c = _controller;
    const bool open = c.currentPath().has_value();
    Shows shows;
    // The checks run in order, and the first match wins. If places are not loaded, the spinner
    // shows even with a folder open. Busy with no folder gives the spinner. With no folder,
    // needing media access gives mediaAccess, otherwise library. An open, busy folder gives the
    // spinner. Any subfolder or visible photo gives the grid, and nothing gives emptyFolder.
    if (!c.placesLoaded() || (c.busy() && !open))
        shows = Shows::spinner;
    else if (!open && c.needsMediaAccess())
        shows = Shows::mediaAccess;
    else if (!open)
        shows = Shows::library;
    else if (c.busy())
        shows = Shows::spinner;
    else if (!c.folders().isEmpty() || !c.visible().isEmpty())
        shows = Shows::grid;
    else
        shows = Shows::emptyFolder;

    // Compared against the previous call's page before _shows is overwritten. This lets the grid
    // regain focus only when the page has just switched to the grid.
    const bool changedShows = shows != _shows;
    _shows = shows;
    // The button actions are stored in the empty-state widget and called later. So they capture a
    // QPointer instead of the reference, and each checks it before calling the controller.
    QPointer<LibraryController> controller(&_controller);
    auto pick = [controller] {
        if (controller)
            controller->run(controller->pickAndOpenFolder(), "Could not open folder");
    };

    switch (shows) {
    case Shows::spinner:
        _stack->setCurrentWidget(_spinnerPage);
        break;
    case Shows::mediaAccess: {
        EmptyStateContent content;
        content.icon = QStringLiteral("photo_library");
        content.title = QStringLiteral("Allow photo access");
        content.message = QStringLiteral("Quilra ZQ Studio needs Photos and Videos access to open DCIM and your shoots.");
        content.primaryLabel = QStringLiteral("Allow access");
        content.primary = [controller] {
            if (controller)
                controller->run(controller->requestMediaAccessAndOpenDefault(), "Could not open folder");
        };
        content.secondaryLabel = QStringLiteral("Open folder");
        content.secondary = pick;
        _empty->setContent(std::move(content));
        _stack->setCurrentWidget(_empty);
        break;
    }
    case Shows::library: {
        EmptyStateContent content;
        content.icon = QStringLiteral("photo_library");
        content.title = QStringLiteral("Your library");
        content.message = QStringLiteral("Open a shoot folder to browse, filter, and send photos into the Editor.");
        content.primaryLabel = QStringLiteral("Open folder");
        content.primary = pick;
        const QStringList& places = c.places();
        // Walks back from the end of places() and keeps at most four. Six places a…f give f, e, d,
        // c; fewer than four give all of them, last first.
        for (int i = int(places.size()) - 1; i >= 0 && content.recent.size() < 4; --i)
            content.recent << places.at(i);
        content.onRecent = [controller](const QString& path) {
            if (controller)
                controller->run(controller->openPath(path, true), "Could not open folder");
        };
        _empty->setContent(std::move(content));
        _stack->setCurrentWidget(_empty);
        break;
    }
    case Shows::emptyFolder: {
        EmptyStateContent content;
        content.icon = QStringLiteral("folder_off");
        content.title = QStringLiteral("No photos here");
        // currentPath() is set in this branch because open was true. cleanPath drops a trailing
        // slash, so "/shoots/day1/" gives the base name "day1" rather than an empty one.
        content.message = emptyFolderMessage(QFileInfo(QDir::cleanPath(*c.currentPath())).fileName());
        content.primaryLabel = QStringLiteral("Open another folder");
        content.primary = pick;
        // Without a parent, the secondary label and action stay unset.
        if (c.canGoUp()) {
            content.secondaryLabel = QStringLiteral("Go up");
            content.secondary = [controller] {
                if (controller)
                    controller->run(controller->goUp(), "Could not open folder");
            };
        }
        _empty->setContent(std::move(content));
        _stack->setCurrentWidget(_empty);
        break;
    }
    case Shows::grid: {
        // This compares the optional with the current path. A different folder, or the first grid
        // shown, replaces the entries and resets the view. The same folder only replaces the
        // entries, so the grid's view is left as it is.
        const bool anotherFolder = _gridFolder != c.currentPath();
        if (anotherFolder) {
            _gridFolder = c.currentPath();
            // Subfolders come first, then visible photos, each in the controller's order.
            _grid->setEntries(c.folders() + c.visible());
            _grid->resetView();
        } else {
            _grid->setEntries(c.folders() + c.visible());
        }
        _grid->setSelection(c.selection());
        const bool hadFocus = _grid->hasFocus();
        _stack->setCurrentWidget(_grid);
        // For a newly opened folder, the grid takes focus only if _focusIsFree(). For the same
        // folder, it takes focus only when the page has just switched back to the grid and the
        // grid had focus before setCurrentWidget.
        if (anotherFolder ? _focusIsFree() : changedShows && hadFocus)
            _grid->setFocus(Qt::OtherFocusReason);
        break;
    }
    }
}

bool GalleryPane::_focusIsFree() const
{
    // Another folder brings the keyboard to its photos, unless it is in a dialog or menu,
    // or the grid is not on screen (another page is).
    if (!_grid->isVisible())
        return false;
    const QWidget* focused = QApplication::focusWidget();
    // A null focus widget means nothing in the application has focus, which counts as free. Focus
    // in any top-level window other than the pane's own keeps the grid from taking it.
    return !focused || focused->window() == window();
}

void GalleryPane::_onTap(const GalleryEntry& entry, Qt::KeyboardModifiers modifiers)
{
    if (entry.kind == GalleryEntryKind::folder) {
        _controller.run(_controller.openPath(entry.path, false), "Could not open folder");
        return;
    }
    // Any of Ctrl, Shift or Meta makes the tap additive; a plain tap passes false.
    const bool additive = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
    _controller.toggleSelect(entry, additive);
}

void GalleryPane::_onDoubleTap(const GalleryEntry& entry)
{
    if (entry.kind == GalleryEntryKind::folder) {
        _controller.run(_controller.openPath(entry.path, false), "Could not open folder");
        return;
    }
    // A double tap on a photo goes to the view callback, if one was given; folders open just as on
    // a single tap.
    if (_onView)
        _onView(entry);
}

} // namespace quilra
