#include "app/app_main.h"

#include "app/first_frame_probe.h"
#include "app/quilra_app.h"
#include "app/widget_map_probe.h"
#include "domain/resource_budgets.h"
#include "features/library/library_controller.h"
#include "platform/failure_text.h"
#include "features/workspace/workspace_controller.h"
#include "platform/fonts/app_fonts.h"
#include "widgets/notice_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <exception>
#include <optional>

namespace quilra {

AppSession::AppSession(SettingsStore settings, std::unique_ptr<WorkspaceController> workspace,
                       std::unique_ptr<LibraryController> library, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _workspace(std::move(workspace)), _library(std::move(library))
{
    setObjectName(QStringLiteral("appSession"));
    // Settings that cannot be read or saved are said once; the run goes on with them in memory.
    _settings.setProblemListener([window = QPointer<QWidget>(qobject_cast<QWidget*>(parent))](const SettingsProblem& p) {
        if (const QPointer<NoticeHost> notices = NoticeHost::of(window))
            notices->showNotice(settingsProblemNotice(p));
    });
}

AppSession::~AppSession()
{
    // The window is going: nothing more is shown. The controllers hand their last changes to
    // the store, which writes them now, while the application still runs.
    _settings.setProblemListener(nullptr);
    _library.reset();
    _workspace.reset();
    _settings.close();
}

namespace {

void showStartupFailure(QMainWindow* window, const QString& error, std::function<void(int)> exit)
{
    // Closing the window behind the dialog must not end the run as a success.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QuilraApp::title(),
                                QStringLiteral("Could not start: %1").arg(error), QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("startupErrorDialog"));
    // A plain dialog: no style icons beside the text or on the button.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setIcon(QIcon());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [exit = std::move(exit)] { exit(startupFailureExitCode); });
    box->open();
}

} // namespace

QCoro::Task<> main(QMainWindow* windowArg, StartupSteps steps)
{
    QPointer<QMainWindow> window(windowArg);
    if (!steps.initLibrary)
        steps.initLibrary = [](LibraryController& library) { return library.init(); };
    if (!steps.exit)
        steps.exit = [](int code) { QCoreApplication::exit(code); };

    // The UI binding: fonts, theme, locale and text scale before anything is drawn.
    registerAppFonts();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        QuilraApp::configure(*app);
    ResourceBudgets::applyImageCacheLimits();

    std::unique_ptr<WorkspaceController> workspace;
    std::unique_ptr<LibraryController> library;
    std::exception_ptr failure;
    std::optional<SettingsStore> settings;
    try {
        settings.emplace(co_await steps.loadSettings());
        if (!window)
            co_return;
        workspace = std::make_unique<WorkspaceController>(*settings);
        co_await workspace->initAssets();
        if (!window)
            co_return;
        library = std::make_unique<LibraryController>(*settings);
        co_await steps.initLibrary(*library);
        if (!window)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (window)
            showStartupFailure(window, failureText(failure), steps.exit);
        else
            steps.exit(startupFailureExitCode);
        co_return;
    }

    auto* root = new QuilraApp(*workspace, *library);
    // The window keeps the frame it had before it got its content.
    const QSize frame = window->size();
    window->setCentralWidget(root);
    window->resize(frame);
    window->setWindowTitle(QuilraApp::title());
    announceFirstFrameIfAsked(root);
    startWidgetMapIfAsked();
    new AppSession(std::move(*settings), std::move(workspace), std::move(library), window);
}

} // namespace quilra
