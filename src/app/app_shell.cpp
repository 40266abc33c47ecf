/*
 * Builds the application's three pages once and moves them between two layouts. The desktop layout
 * is a row of rail, divider and stacked body; the phone layout is a column of swipeable page view
 * and bottom bar, with a floating open-folder button. A QStackedLayout shows one layout at a time,
 * and _updateLayout moves the pages across whenever the window crosses the phone breakpoint. _tab
 * is the one current page, and _goTo, _pageSwiped and sync keep the rail, bar and button in step
 * with it. The shell also opens library photos in the editor and lets only one help sheet be open
 * at a time.
 */
#include "app/app_shell.h"

#include "app/layout.h"
#include "app/navigation_bar.h"
#include "app/navigation_rail.h"
#include "app/open_folder_button.h"
#include "app/page_view.h"
#include "app/theme.h"
#include "features/library/library_controller.h"
#include "features/library/library_screen.h"
#include "features/shutter/shutter_count_screen.h"
#include "features/support/support_sheet.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_screen.h"
#include "widgets/focus_keeper.h"
#include "widgets/notice_reporting.h"
#include "widgets/themed_parts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace quilra {

namespace {

constexpr int floatingButtonMargin = 16;

} // namespace

AppShell::AppShell(LibraryController& library, WorkspaceController& workspace, QWidget* parent)
    : FullWindowHost(parent), _library(library), _workspace(workspace)
{
    setObjectName(QStringLiteral("appShell"));
    setMinimumSize(1, 1);

    // The library screen's request to edit runs as a workspace task; if it fails, this text is
    // reported.
    auto* libraryPage = new LibraryScreen(_library, [this](std::optional<QString> preferPath) {
        _workspace.run(_openInEditor(std::move(preferPath)), "Could not open the photos in the editor");
    });
    libraryPage->setObjectName(QStringLiteral("libraryPage"));
    auto* editorPage = new WorkspaceScreen(_workspace);
    editorPage->setObjectName(QStringLiteral("editorPage"));
    auto* shutterPage = new ShutterCountScreen;
    shutterPage->setObjectName(QStringLiteral("shutterPage"));
    // This order fixes the Page indices: 0 library, 1 editor, 2 shutter.
    _pages = {libraryPage, editorPage, shutterPage};

    _modes = new QStackedLayout(this);
    _modes->setContentsMargins(0, 0, 0, 0);

    _desktop = new QWidget;
    _desktop->setObjectName(QStringLiteral("desktopLayout"));
    auto* row = new QHBoxLayout(_desktop);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _rail = new NavigationRail(_desktop);
    _railDivider = hairlineDivider(Qt::Vertical, _desktop);
    _railDivider->setObjectName(QStringLiteral("railDivider"));
    _desktopBody = new QStackedWidget(_desktop);
    _desktopBody->setObjectName(QStringLiteral("desktopBody"));
    _desktopBody->setMinimumSize(1, 1);
    row->addWidget(_rail);
    row->addWidget(_railDivider);
    row->addWidget(_desktopBody, 1);
    // In the desktop layout `_goTo` switches at once, as the rail does.
    connect(_rail, &NavigationRail::destinationChosen, this, &AppShell::_goTo);
    connect(_rail, &NavigationRail::helpRequested, this, [this] { runWithNotice(this, _showHelp(), "Could not show help"); });

    _phoneRoot = new QWidget;
    _phoneRoot->setObjectName(QStringLiteral("phoneLayout"));
    auto* column = new QVBoxLayout(_phoneRoot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _phoneBody = new PageView(_phoneRoot);
    _bar = new NavigationBar(_phoneRoot);
    column->addWidget(_phoneBody, 1);
    column->addWidget(_bar);
    _openFolder = new OpenFolderButton(_phoneRoot);
    // The floating button sits outside the column layout, so this filter repositions it whenever
    // the phone root is resized.
    _phoneRoot->installEventFilter(this);
    connect(_bar, &NavigationBar::destinationChosen, this, &AppShell::_goTo);
    // A swipe only records the new page; it does not animate again as _goTo does.
    connect(_phoneBody, &PageView::pageChanged, this, &AppShell::_pageSwiped);
    connect(_openFolder, &QAbstractButton::clicked, this,
            [this] { _library.run(_library.pickAndOpenFolder(), "Could not open folder"); });

    _modes->addWidget(_desktop);
    _modes->addWidget(_phoneRoot);
    for (QWidget* page : _pages)
        _desktopBody->addWidget(page);
    // The desktop layout shows first; _updateLayout switches to phone on the first show or resize
    // if the window is narrow.
    _desktopBody->setCurrentIndex(_tab);
    _modes->setCurrentWidget(_desktop);

    connect(&_library, &LibraryController::changed, this, &AppShell::sync);
    sync();
}

void AppShell::sync()
{
    _rail->setSelected(_tab);
    _bar->setSelected(_tab);
    setEnabledKeepingFocus(_openFolder, !_library.busy());
    // Shown only in the phone layout, on the library page, and while no full-window page covers
    // the shell.
    _openFolder->setVisible(_phone && _tab == LibraryPage && !covered());
}

void AppShell::onCoveredChanged(bool covered)
{
    // Hidden in place: the pages beneath keep their size, so the gallery does not reflow.
    for (QWidget* chrome : {static_cast<QWidget*>(_rail), _railDivider, static_cast<QWidget*>(_bar)}) {
        QSizePolicy policy = chrome->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        chrome->setSizePolicy(policy);
        chrome->setVisible(!covered);
    }
    sync();
}

void AppShell::_goTo(int i)
{
    // Indices outside the page list are ignored, so _tab always names one of the pages.
    if (i < 0 || i >= static_cast<int>(_pages.size()))
        return;
    _tab = i;
    if (_phone) {
        // If the view then reports this page, _pageSwiped finds it equal to _tab and returns.
        _phoneBody->animateToPage(i);
    } else {
        _desktopBody->setCurrentIndex(i);
        _keepFocusOnPage();
    }
    sync();
}

void AppShell::_keepFocusOnPage()
{
    // The stack hands the focus of the page it hides to the new page's last focused control,
    // even one hidden or disabled since. The focus may stay on the navigation that chose the
    // page, or on a sheet over it, but not on a hidden page or a control nobody can use.
    QWidget* focused = QApplication::focusWidget();
    bool lost = !focused || !focused->isVisible() || !focused->isEnabled();
    // Example: with _tab 1 and focus on a library-page button, p 0 marks the focus lost, and it
    // moves into the editor page.
    for (qsizetype p = 0; p < _pages.size() && !lost; ++p)
        lost = p != _tab && _pages[p]->isAncestorOf(focused);
    if (lost)
        focusInto(_pages.value(_tab));
}

void AppShell::_pageSwiped(int i)
{
    if (i == _tab)
        return;
    _tab = i;
    sync();
}

QCoro::Task<> AppShell::_openInEditor(std::optional<QString> preferPath)
{
    // self shows whether the shell still exists once the await ends.
    QPointer<AppShell> self(this);
    const QStringList paths = _library.pathsForEditor(preferPath);
    if (paths.isEmpty())
        co_return;
    const int start = LibraryController::startIndexForPaths(paths, preferPath);
    // The controller outlives the shell; the shell may be gone when the opening ends.
    WorkspaceController& workspace = _workspace;
    std::exception_ptr failure;
    try {
        co_await workspace.openPaths(paths, start);
    } catch (...) {
        failure = std::current_exception();
    }
    // The Editor shows the outcome, a failure included (as the workspace's error text).
    if (self)
        self->_goTo(EditorPage);
    // Rethrown after navigating, so the caller's run reports the failure while the Editor page is
    // already on screen.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppShell::_showHelp()
{
    // A second request while the sheet is open does nothing.
    if (_helpOpen)
        co_return;
    QPointer<AppShell> self(this);
    _helpOpen = true;
    std::exception_ptr failure;
    try {
        co_await showSupportSheet(this);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared through self because the shell may have been destroyed while the sheet was open.
    if (self)
        self->_helpOpen = false;
    if (failure)
        std::rethrow_exception(failure);
}

void AppShell::_updateLayout()
{
    const bool phone = QuilraLayout::isPhone(this);
    // Only crossing the breakpoint moves pages; ordinary resizes stop here.
    if (phone == _phone)
        return;
    _phone = phone;
    if (phone) {
        // Pages leave the stacked widget before the page view is given them, so each page has one
        // parent at a time.
        for (QWidget* page : _pages)
            _desktopBody->removeWidget(page);
        _phoneBody->setPages(_pages, _tab);
        _modes->setCurrentWidget(_phoneRoot);
        // Sized to the shell at once, so _placeFloatingButton below uses the phone root's real
        // size.
        _phoneRoot->setGeometry(rect());
    } else {
        _phoneBody->setPages({}, 0);
        for (QWidget* page : _pages)
            _desktopBody->addWidget(page);
        _desktopBody->setCurrentIndex(_tab);
        _modes->setCurrentWidget(_desktop);
        _desktop->setGeometry(rect());
    }
    sync();
    _placeFloatingButton();
}

void AppShell::_placeFloatingButton()
{
    const QSize size = _openFolder->sizeHint();
    const int bottom = _phoneRoot->height() - NavigationBar::barHeight - floatingButtonMargin;
    // Placed floatingButtonMargin from the right edge and above the bar: with a root 400 wide and
    // a hint 56 wide, x = 400 − 16 − 56 = 328.
    _openFolder->setGeometry(_phoneRoot->width() - floatingButtonMargin - size.width(), bottom - size.height(),
                             size.width(), size.height());
    // Raised so the button stays above the page view and bar that share its parent.
    _openFolder->raise();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _phoneRoot && event->type() == QEvent::Resize)
        _placeFloatingButton();
    return FullWindowHost::eventFilter(watched, event);
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    FullWindowHost::resizeEvent(event);
    // Every resize re-checks the breakpoint.
    _updateLayout();
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Also checked on show, since the window may already be narrow before any resize arrives.
    _updateLayout();
}

} // namespace quilra
