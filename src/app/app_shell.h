#pragma once

#include "widgets/full_window_host.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QStackedWidget;

namespace quilra {

class LibraryController;
class LibraryScreen;
class NavigationBar;
class NavigationRail;
class OpenFolderButton;
class PageView;
class ShutterCountScreen;
class WorkspaceController;
class WorkspaceScreen;

// The home of the application: the "Library", "Editor" and "Shutter" pages, created once and
// kept alive, under a navigation rail on a desktop-wide window or in a swipeable page view
// with a bottom bar on a narrow one; carries photos from the library to the editor. A
// full-window page (the library's viewer) covers all of it, the rail, bar and floating
// button hidden meanwhile.
class AppShell : public FullWindowHost {
    Q_OBJECT

public:
    enum Page { LibraryPage = 0, EditorPage = 1, ShutterPage = 2 };

    AppShell(LibraryController& library, WorkspaceController& workspace, QWidget* parent = nullptr);

    // The current page: 0 Library, 1 Editor, 2 Shutter.
    int tab() const { return _tab; }
    bool isPhoneLayout() const { return _phone; }
    QWidget* page(int position) const { return _pages.value(position); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onCoveredChanged(bool covered) override;

private Q_SLOTS:
    void sync();

private:
    friend struct AppShellProbe;

    void _goTo(int i);
    void _keepFocusOnPage();
    QCoro::Task<> _openInEditor(std::optional<QString> preferPath);
    QCoro::Task<> _showHelp();
    void _pageSwiped(int i);
    void _updateLayout();
    void _placeFloatingButton();

    LibraryController& _library;
    WorkspaceController& _workspace;
    int _tab = 0;
    bool _phone = false;
    bool _helpOpen = false;

    QList<QWidget*> _pages;
    QStackedLayout* _modes;
    QWidget* _desktop;
    NavigationRail* _rail;
    QWidget* _railDivider;
    QStackedWidget* _desktopBody;
    QWidget* _phoneRoot;
    PageView* _phoneBody;
    NavigationBar* _bar;
    OpenFolderButton* _openFolder;
};

} // namespace quilra
