#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

// Starts the real application offscreen, lets it run, and ends it as a session manager would.
TEST(AppSmoke, StartsStaysUpAndExitsCleanlyOnSigterm)
{
    quilra::test::TempDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral(".cache")));
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(QUILRA_APP_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    EXPECT_FALSE(app.waitForFinished(3000)) << "the application ended on its own, exit code " << app.exitCode();
    ASSERT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
