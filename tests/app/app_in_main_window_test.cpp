/*
 * Starts the real app inside a MainWindow whose settings live in a temporary file. It checks that
 * the window keeps the 900×700 size it had before startup, and that it can still be resized down
 * to MainWindow::minimumWindowSize.
 */
#include "main_window.h"

#include "app/app_main.h"
#include "data/settings_store.h"
#include "support/await.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quilra {
namespace {

TEST(MainWindow, KeepsItsFrameWhenTheAppFillsItAndCanStillShrinkToItsMinimum)
{
    test::TempDir prefs;
    // Points the settings at a temporary file before any window exists.
    SettingsStore::setStoreFile(prefs.file(QStringLiteral("prefs.ini")));
    {
        MainWindow window;
        window.resize(900, 700);
        window.show();
        StartupSteps steps;
        // The exit step does nothing here, so no exit code can end the process during the check.
        steps.exit = [](int) {};
        test::await(main(&window, steps));
        ASSERT_NE(window.centralWidget(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(900, 700));
        // The pages' own minimum sizes do not hold the window above its minimum.
        window.resize(MainWindow::minimumWindowSize);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), MainWindow::minimumWindowSize);
    }
    SettingsStore::setStoreFile(QString());
}

} // namespace
} // namespace quilra
