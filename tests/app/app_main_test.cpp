/*
 * Drives main() end to end with a QMainWindow and a temporary settings file, and checks what a
 * user sees at startup. The fixture supplies StartupSteps whose exit step records the code instead
 * of quitting. Tests swap single steps (loadSettings, initLibrary) for failing coroutines, or
 * install reader and writer hooks on SettingsStore, to force errors. A successful start leaves a
 * QuilraApp as central widget and an AppSession child. A failed one leaves only a dialog named
 * startupErrorDialog, which reports startupFailureExitCode once dismissed.
 */
#include "app/app_main.h"
#include "app/app_shell.h"
#include "app/quilra_app.h"
#include "data/qt_printers.h"
#include "features/library/library_controller.h"
#include "features/workspace/workspace_controller.h"
#include "widgets/notice_host.h"

#include "support/await.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace quilra::test {
namespace {

class StartupTest : public ::testing::Test {
protected:
    // Each test stores settings in its own temporary folder, so nothing from an earlier run
    // changes the defaults.
    void SetUp() override { SettingsStore::setStoreFile(prefs.file(QStringLiteral("prefs.ini"))); }
    void TearDown() override
    {
        // The window goes before the store file is cleared, since ending the session can still
        // write settings.
        window.reset();
        SettingsStore::setStoreFile(QString());
        // A failed start turns this off, as the failure test checks; restoring it keeps later
        // tests from inheriting that.
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }

    StartupSteps steps()
    {
        StartupSteps s;
        // Records the code instead of ending the process; nullopt means exit was never called.
        s.exit = [this](int code) { exitCode = code; };
        return s;
    }

    QMessageBox* errorDialog() const
    {
        // Found by object name under the window; nullptr means no startup error was shown.
        return window->findChild<QMessageBox*>(QStringLiteral("startupErrorDialog"));
    }

    TempDir prefs;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    std::optional<int> exitCode;
};

TEST_F(StartupTest, WithNothingStoredStartsWithDefaultsAndTheLibrarysEmptyState)
{
    window->resize(1366, 860);
    await(main(window.get(), steps()));

    auto* root = qobject_cast<QuilraApp*>(window->centralWidget());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->shell(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quilra ZQ Studio (Beta)"));
    EXPECT_EQ(window->size(), QSize(1366, 860)) << "the window keeps its frame";
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    auto* session = window->findChild<AppSession*>();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->workspace().adjust(), AdjustConfig{});
    EXPECT_EQ(session->workspace().crop(), CropConfig{});
    EXPECT_TRUE(session->workspace().watermarkImage().isNull());
    EXPECT_FALSE(session->library().currentPath().has_value());
    EXPECT_EQ(session->library().status().value_or(QString()), QStringLiteral("Open a folder to browse"));
    EXPECT_FALSE(exitCode.has_value());
    EXPECT_EQ(errorDialog(), nullptr);
}

struct FailureCase {
    const char* name;
    bool failSettings;
    const char* error;
};

TEST_F(StartupTest, AFailedStepShowsTheErrorAndEndsWithAFailureStatus)
{
    const FailureCase cases[] = {
        {"settings", true, "Could not read the settings file"},
        {"library", false, "Could not read the last folder"},
    };
    for (const FailureCase& c : cases) {
        // Each case gets a fresh window and a cleared code, since the previous case left a
        // dismissed dialog and a recorded exit.
        window = std::make_unique<QMainWindow>();
        exitCode.reset();
        StartupSteps s = steps();
        const QString error = QString::fromLatin1(c.error);
        if (c.failSettings) {
            s.loadSettings = [error]() -> QCoro::Task<SettingsStore> {
                throw SettingsError(error.toStdString());
                // Never reached. The co_return makes the lambda a coroutine, so the exception
                // surfaces when main awaits the task, not when the lambda is called.
                co_return co_await SettingsStore::load();
            };
        } else {
            s.initLibrary = [error](LibraryController&) -> QCoro::Task<> {
                throw std::runtime_error(error.toStdString());
                co_return;
            };
        }
        await(main(window.get(), s));

        EXPECT_EQ(qobject_cast<QuilraApp*>(window->centralWidget()), nullptr) << c.name;
        EXPECT_EQ(window->findChild<AppSession*>(), nullptr) << c.name;
        QMessageBox* box = errorDialog();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), QStringLiteral("Could not start: ") + error) << c.name;
        EXPECT_FALSE(exitCode.has_value()) << "the dialog stays until it is closed";
        // Closing the main window must not end the run as if it had succeeded; the case restores
        // the setting at its end.
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed()) << "closing the window is no success";
        box->button(QMessageBox::Ok)->click();
        // The exit step runs after the click, possibly through the event loop, hence the wait.
        ASSERT_TRUE(runUntil([&] { return exitCode.has_value(); }));
        EXPECT_EQ(*exitCode, startupFailureExitCode) << c.name;
        EXPECT_NE(*exitCode, 0);
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
}

TEST_F(StartupTest, ClosingTheErrorDialogEndsTheRunWithTheFailureStatus)
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    window->show();
    StartupSteps s; // the real exit
    s.loadSettings = []() -> QCoro::Task<SettingsStore> {
        throw SettingsError("Could not read the settings file");
        co_return co_await SettingsStore::load();
    };
    // Held so the coroutine stays alive while the event loop below runs.
    QCoro::Task<> starting = main(window.get(), s);
    ASSERT_NE(errorDialog(), nullptr);
    // Closing the window first leaves the dialog as the last window.
    QTimer::singleShot(0, [this] {
        window->close();
        errorDialog()->button(QMessageBox::Ok)->click();
    });
    // A guard: if the failure status never arrives, the loop ends with 99 after five seconds and
    // the expectation fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    // Without a stubbed exit, main's own exit step ends the event loop with the failure status.
    EXPECT_EQ(QApplication::exec(), startupFailureExitCode);
}

TEST_F(StartupTest, SettingsThatCannotBeReadStillStartAndSaySoOnce)
{
    struct Case {
        const char* what;
        // Prepares the settings path for the case. An ASSERT inside this lambda returns only from
        // the lambda, so the failure is recorded but the loop goes on.
        std::function<void(const QString&)> make;
        // The brief notice, or the library's banner when the file was set aside.
        QString notice;
        QString banner;
    };
    const QString folder = prefs.file(QStringLiteral("folder/settings.ini"));
    const QString unreadable = prefs.file(QStringLiteral("unreadable/settings.ini"));
    const QString fifo = prefs.file(QStringLiteral("fifo/settings.ini"));
    const Case cases[] = {
        {"a folder", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); },
         QStringLiteral("Settings can't be read: the settings file %1 is a folder. Using defaults.").arg(folder), {}},
        {"a file that cannot be read",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()) && file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nlibrary_last_path=/nowhere\n");
             // The file exists and has content, but the hook makes every read throw, so the notice
             // carries the hook's message.
             SettingsStore::setReaderHook([](const QString&) { throw SettingsError("Permission denied"); });
         },
         QStringLiteral("Settings can't be read: Permission denied. Using defaults."), {}},
        {"a FIFO",
         [](const QString& f) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()));
             // A named pipe. Opening one for reading waits for a writer, and the elapsed-time
             // check below shows startup did not wait on it.
             ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0);
         },
         {},
         QStringLiteral("The settings file is not a regular file; it was set aside as %1.bad and the default "
                        "settings are used.")
             .arg(fifo)},
    };
    // Indexed in step with cases, so the two arrays must stay in the same order.
    const QString files[] = {folder, unreadable, fifo};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        c.make(files[i]);
        SettingsStore::setStoreFile(files[i]);
        window = std::make_unique<QMainWindow>();
        window->resize(1366, 860);
        window->show();
        QElapsedTimer clock;
        clock.start();
        await(main(window.get(), steps()));
        EXPECT_LT(clock.elapsed(), 10000);
        // Cleared after each start, since only the second case installs a hook and later cases
        // must read normally.
        SettingsStore::setReaderHook(nullptr);

        ASSERT_NE(qobject_cast<QuilraApp*>(window->centralWidget()), nullptr) << "the program starts";
        EXPECT_EQ(errorDialog(), nullptr);
        auto* session = window->findChild<AppSession*>();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->workspace().crop(), CropConfig{}) << "defaults";
        const QPointer<NoticeHost> notices = NoticeHost::of(window.get());
        // Each case expects exactly one of notice and banner, and the other must be empty, so the
        // problem is reported once.
        EXPECT_EQ(notices->currentText(), c.notice);
        EXPECT_EQ(session->library().error().value_or(QString()), c.banner);

        // Edits work for the run.
        CropConfig zoomed;
        zoomed.zoom = 2;
        await(session->workspace().updateCrop(zoomed));
        EXPECT_EQ(session->workspace().crop().zoom, 2);
        EXPECT_EQ(session->workspace().error(), std::nullopt);
        window.reset();
        EXPECT_FALSE(exitCode.has_value());
    }
    // After all cases, the folder that stood in the settings path is still a folder and still
    // empty.
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "a folder is never moved or written into";
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(StartupTest, FailedSavesAreToldOnceKeepTheEditsAndTheSessionEndsCleanly)
{
    std::atomic<int> writes{0};
    // Every write throws. The counter lets the test see that a later write happened even though no
    // new notice appears.
    SettingsStore::setWriterHook([&writes](const QString&) {
        ++writes;
        throw SettingsError("No space left on device");
    });
    window->resize(1366, 860);
    window->show();
    await(main(window.get(), steps()));
    auto* session = window->findChild<AppSession*>();
    ASSERT_NE(session, nullptr);
    const QPointer<NoticeHost> notices = NoticeHost::of(window.get());
    EXPECT_EQ(notices->currentText(), QString()) << "nothing to say before a save fails";

    WorkspaceController& workspace = session->workspace();
    CropConfig crop;
    crop.zoom = 2;
    await(workspace.updateCrop(crop));
    // The update takes effect before the failing write is seen, so the save runs after updateCrop
    // returns.
    EXPECT_EQ(workspace.crop().zoom, 2) << "notified at once";
    ASSERT_TRUE(runUntil([&] { return workspace.error().has_value(); }));
    EXPECT_EQ(workspace.error(), QStringLiteral("Could not save settings: No space left on device"));
    EXPECT_EQ(notices->currentText(), QStringLiteral("Settings can't be saved: No space left on device"));
    EXPECT_EQ(workspace.crop().zoom, 2) << "the change stays";

    // Replaces the notice text, so a second failure notice would show up as a change.
    notices->showNotice(QStringLiteral("something else"));
    const int before = writes;
    crop.zoom = 3;
    await(workspace.updateCrop(crop));
    // Waits for the second write to fail, then leaves 50 ms for any notice to appear before
    // checking that none did.
    ASSERT_TRUE(runUntil([&] { return writes > before; }));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(notices->currentText(), QStringLiteral("something else")) << "told once";
    EXPECT_EQ(workspace.crop().zoom, 3);

    // The session goes as at quit: its last write fails too, and nothing is shown or crashes.
    window.reset();
    SettingsStore::setWriterHook(nullptr);
    EXPECT_FALSE(exitCode.has_value());
}

TEST_F(StartupTest, WindowGoneDuringStartUpEndsQuietly)
{
    StartupSteps s = steps();
    s.initLibrary = [this](LibraryController& library) -> QCoro::Task<> {
        // Destroys the window in the middle of startup; main must then finish without calling
        // exit.
        window.reset();
        co_await library.init();
    };
    await(main(window.get(), s));
    EXPECT_FALSE(exitCode.has_value());
}

} // namespace
} // namespace quilra::test
