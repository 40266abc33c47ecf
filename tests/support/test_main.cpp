/*
 * Entry point of the test program: it first lets the run act as a child program when asked, then
 * forces an offscreen platform unless one is set, isolates standard and cache folders, and runs
 * every Google Test.
 */
#include "support/child_program.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = quilra::test::runChildProgramIfAsked())
        return *status;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Tests never touch the user's own settings or data folders, nor the desktop's
    // thumbnail cache.
    QStandardPaths::setTestModeEnabled(true);
    // The cache folder lives until main returns, after all tests have run.
    QTemporaryDir cacheHome;
    if (!cacheHome.isValid())
        return 1;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuilraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("Quilra ZQ Studio Tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
