#include "support/program_environment.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real application, offscreen, in a home of its own.
class RealApp {
public:
    // Runs the application as `user` (a uid) when given; the home then belongs to that user.
    explicit RealApp(const quilra::test::TempDir& home, std::optional<uid_t> user = std::nullopt) : _home(home)
    {
        QProcessEnvironment env = quilra::test::programEnvironment(home);
        env.insert(QStringLiteral("QUILRA_WIDGET_MAP"), map());
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (user) {
            const QString id = QString::number(*user);
            _process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                                      QStringLiteral(QUILRA_APP_EXECUTABLE)});
        } else {
            _process.start(QStringLiteral(QUILRA_APP_EXECUTABLE), {});
        }
    }

    QProcess& process() { return _process; }
    QString map() const { return _home.file(QStringLiteral("widget-map")); }

    // True once a visible widget of that name is in the application's widget map.
    bool waitForWidget(const char* name, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && _process.state() == QProcess::Running) {
            QFile file(map());
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    if (line.startsWith(QByteArray(name) + ' '))
                        return true;
                }
            }
            _process.waitForFinished(100);
        }
        return false;
    }

    void terminate() { ::kill(static_cast<pid_t>(_process.processId()), SIGTERM); }

private:
    const quilra::test::TempDir& _home;
    QProcess _process;
};

QString settingsFile(const quilra::test::TempDir& home)
{
    return home.file(QStringLiteral(".config/Quilra/Quilra ZQ Studio.ini"));
}

// Whether `user` can run the application where it was built: a checkout in a private
// folder (a clone into a mktemp folder) cannot be reached by any other user.
bool canRunAs(uid_t user)
{
    const QString id = QString::number(user);
    const QString exe = QStringLiteral(QUILRA_APP_EXECUTABLE);
    const QString library = QFileInfo(exe).dir().filePath(QStringLiteral("libApp.so"));
    QProcess check;
    check.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                            QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("test"),
                                            QStringLiteral("-x"), exe, QStringLiteral("-a"), QStringLiteral("-r"), library});
    return check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

void giveTo(const QString& folder, uid_t user)
{
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, user), 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), user, user), 0);
}

} // namespace

// Starts the real application offscreen, lets it run, and ends it as a session manager would.
TEST(AppSmoke, StartsStaysUpAndExitsCleanlyOnSigterm)
{
    quilra::test::TempDir home;
    RealApp app(home);
    ASSERT_TRUE(app.process().waitForStarted(10000));

    EXPECT_FALSE(app.process().waitForFinished(3000))
        << "the application ended on its own, exit code " << app.process().exitCode();
    ASSERT_EQ(app.process().state(), QProcess::Running);

    app.terminate();
    ASSERT_TRUE(app.process().waitForFinished(10000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Whatever is where the settings file belongs, the application starts, says what it can,
// and ends with status 0 on SIGTERM.
TEST(AppSmoke, EverySettingsStateStartsAndEndsCleanly)
{
    // Root reads and writes every file: the unreadable and unwritable files are tried as
    // another user, as they happen to a user whose file belongs to someone else.
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    struct State {
        const char* name;
        std::function<void(const QString& file)> make;
        bool asAnotherUser;
        bool notice; // a brief notice says the settings can't be used
    };
    const State states[] = {
        {"a FIFO", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); }, false,
         false},
        {"a socket", [](const QString& f) { ASSERT_TRUE(quilra::test::makeSocketFile(f)); },
         false, false},
        {"a device", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); }, false, false},
        {"a folder", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); }, false, true},
        {"a file that cannot be read",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nopen_with_last_app=GIMP\n");
             file.setPermissions({});
         },
         true, true},
        // The library forgets the place that is gone, so start-up writes, and that write fails.
        {"a file that cannot be written",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nlibrary_places=/no/such/folder\n");
             file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         true, true},
    };
    const bool otherUserRuns = root && canRunAs(nobody);
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        if (s.asAnotherUser && root && !otherUserRuns) {
            std::fprintf(stderr, "skipped %s: user %u cannot reach the build folder\n", s.name, unsigned(nobody));
            continue;
        }
        quilra::test::TempDir home;
        const QString file = settingsFile(home);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        std::optional<uid_t> user;
        if (s.asAnotherUser && root) {
            giveTo(home.path(), nobody);
            user = nobody;
        }
        s.make(file); // made by this process: another user's file when the application runs as nobody
        RealApp app(home, user);
        ASSERT_TRUE(app.process().waitForStarted(10000));
        EXPECT_TRUE(app.waitForWidget("quilraRoot")) << "no window content; status " << app.process().exitCode();
        if (s.notice)
            EXPECT_TRUE(app.waitForWidget("noticeText", 5000)) << "no notice";
        ASSERT_EQ(app.process().state(), QProcess::Running);
        app.terminate();
        ASSERT_TRUE(app.process().waitForFinished(10000)) << "SIGTERM did not end it";
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process().exitCode(), 0);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}
