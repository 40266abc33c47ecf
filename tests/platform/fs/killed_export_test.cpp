#include "platform/fs/file_publish.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quilra {
namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// True when one of this process's descriptors is an unnamed file that holds some bytes.
bool writingAnUnnamedFile()
{
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0 && st.st_size > 0)
            return true;
    }
    return false;
}

// Runs in the child: stages a large export and is killed while the bytes go to disk.
[[noreturn]] void stageUntilKilled(const QString& folder)
{
    std::thread([] {
        while (!writingAnUnnamedFile())
            ::usleep(100);
        ::kill(::getpid(), SIGKILL);
    }).detach();
    StagedFile staged(folder, QByteArray(64 << 20, 'x'));
    // Written already: killed before publishing, then.
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

TEST(KilledExportTest, AnExportKilledWhileWritingLeavesNothingInTheFolder)
{
    // The child runs this test again from the start; it finds the parent's folder here.
    static const char* const folderVariable = "QUILRA_TEST_KILLED_EXPORT_FOLDER";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray inherited = qgetenv(folderVariable);
    std::optional<test::TempDir> tmp;
    if (inherited.isEmpty())
        tmp.emplace();
    const QString folder = tmp ? tmp->path() : QString::fromLocal8Bit(inherited);
    qputenv(folderVariable, QFile::encodeName(folder));
    EXPECT_EXIT(stageUntilKilled(folder), ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(folderVariable);
    EXPECT_EQ(entriesOf(folder), QStringList());
}

// FAT cards have neither unnamed files nor hard links: the named staging file and the
// exclusive rename publish there. Needs root and a kernel that mounts vfat.
TEST(VfatPublishTest, AFatCardPublishesThroughTheNamedFallback)
{
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (::geteuid() != 0 || mkfs.isEmpty())
        GTEST_SKIP() << "mounting a vfat image needs root and mkfs.vfat (dosfstools)";
    test::TempDir tmp;
    const QString image = tmp.file(QStringLiteral("card.img"));
    const QString mountPoint = tmp.mkdir(QStringLiteral("card"));
    const auto run = [](const QString& program, const QStringList& args, QString* output = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return ok;
    };
    ASSERT_TRUE(run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), image}));
    ASSERT_TRUE(run(mkfs, {image}));
    QString mountOutput;
    if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint}, &mountOutput))
        GTEST_SKIP() << "cannot mount a vfat image here: " << mountOutput.toStdString();
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{mountPoint};

    const QString photo = mountPoint + QStringLiteral("/photo.jpg");
    {
        StagedFile staged(mountPoint, QByteArray(300'000, 'p'));
        // Named while staged: a hidden part file, the only entry.
        ASSERT_EQ(entriesOf(mountPoint).size(), 1);
        EXPECT_TRUE(entriesOf(mountPoint).first().startsWith(QStringLiteral(".quilra-export-")));
        EXPECT_TRUE(staged.publishAs(photo));
    }
    {
        StagedFile second(mountPoint, QByteArray("other"));
        EXPECT_FALSE(second.publishAs(photo));
    }
    EXPECT_EQ(entriesOf(mountPoint), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_EQ(QFileInfo(photo).size(), 300'000);
}

} // namespace
} // namespace quilra
