#pragma once

#include <QString>
#include <QWidget>

class QApplication;

namespace quilra {

class AppShell;
class LibraryController;
class WorkspaceController;

// The application root: the title, theme and locale of the whole application, and the shell
// as its home. It owns neither controller; both live for the whole run.
class QuilraApp : public QWidget {
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Quilra ZQ Studio (Beta)"); }

    QuilraApp(WorkspaceController& workspace, LibraryController& library, QWidget* parent = nullptr);

    // Theme, English (United States) locale and the clamped desktop text scale, for the
    // whole application. Call once, before the first window shows.
    static void configure(QApplication& app);

    AppShell* shell() const { return _shell; }

private:
    WorkspaceController& _workspace;
    LibraryController& _library;
    AppShell* _shell;
};

} // namespace quilra
