#pragma once

#include "data/settings_store.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class QMainWindow;

namespace quilra {

class LibraryController;
class WorkspaceController;

// The steps of start-up that can fail, apart so that tests can make them fail.
struct StartupSteps {
    std::function<QCoro::Task<SettingsStore>()> loadSettings = [] { return SettingsStore::load(); };
    std::function<QCoro::Task<>(LibraryController&)> initLibrary;
    // Ends the application with a status (by default the event loop's exit).
    std::function<void(int)> exit;
};

// The long-lived objects of one run. A child of the window made after the window's content,
// so that the screens go before the controllers they refer to. It owns the settings store:
// it shows the store's first problem as a brief notice and, when it goes, writes what is
// pending and closes the store, so that nothing is written once the application has ended.
class AppSession : public QObject {
    Q_OBJECT

public:
    AppSession(SettingsStore settings, std::unique_ptr<WorkspaceController> workspace,
               std::unique_ptr<LibraryController> library, QObject* parent);
    ~AppSession() override;

    const SettingsStore& settings() const { return _settings; }
    WorkspaceController& workspace() const { return *_workspace; }
    LibraryController& library() const { return *_library; }

private:
    SettingsStore _settings;
    std::unique_ptr<WorkspaceController> _workspace;
    std::unique_ptr<LibraryController> _library;
};

// The status the application ends with when it could not start.
constexpr int startupFailureExitCode = 1;

// The App's entry point, run inside the host's `window`: image-cache limits, settings, the
// workspace controller with its stored logo, the library controller with its last folder,
// then the application root as the window's content. A failure of any step shows "Could not
// start: <error>" and ends the application with `startupFailureExitCode` when the dialog closes.
QCoro::Task<> main(QMainWindow* window, StartupSteps steps = {});

} // namespace quilra
