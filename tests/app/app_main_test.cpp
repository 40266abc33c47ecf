#include "app/app_main.h"
#include "app/app_shell.h"
#include "app/quilra_app.h"
#include "data/qt_printers.h"
#include "features/library/library_controller.h"
#include "features/workspace/workspace_controller.h"

#include "support/await.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quilra::test {
namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setStoreFile(prefs.file(QStringLiteral("prefs.ini"))); }
    void TearDown() override
    {
        window.reset();
        SettingsStore::setStoreFile(QString());
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }

    StartupSteps steps()
    {
        StartupSteps s;
        s.exit = [this](int code) { exitCode = code; };
        return s;
    }

    QMessageBox* errorDialog() const
    {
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
        window = std::make_unique<QMainWindow>();
        exitCode.reset();
        StartupSteps s = steps();
        const QString error = QString::fromLatin1(c.error);
        if (c.failSettings) {
            s.loadSettings = [error]() -> QCoro::Task<SettingsStore> {
                throw SettingsError(error.toStdString());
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
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed()) << "closing the window is no success";
        box->button(QMessageBox::Ok)->click();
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
    QCoro::Task<> starting = main(window.get(), s);
    ASSERT_NE(errorDialog(), nullptr);
    // Closing the window first leaves the dialog as the last window.
    QTimer::singleShot(0, [this] {
        window->close();
        errorDialog()->button(QMessageBox::Ok)->click();
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), startupFailureExitCode);
}

TEST_F(StartupTest, WindowGoneDuringStartUpEndsQuietly)
{
    StartupSteps s = steps();
    s.initLibrary = [this](LibraryController& library) -> QCoro::Task<> {
        window.reset();
        co_await library.init();
    };
    await(main(window.get(), s));
    EXPECT_FALSE(exitCode.has_value());
}

} // namespace
} // namespace quilra::test
