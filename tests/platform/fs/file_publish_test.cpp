/*
 * Tests StagedFile, which writes bytes into a folder and then publishes them under a name only
 * when no entry of any kind already has that name. It also tests entryExists and makeFolders. The
 * fallback test replaces the process-wide publishCalls() with fakes that fail as a system call
 * would. This imitates folders without unnamed files, hard links or an exclusive rename. Each test
 * lets its staged files go out of scope and then lists the folder, so any leftover staging file
 * would show.
 */
#include "platform/fs/file_publish.h"

#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quilra {
namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists hidden and system entries as well, sorted by name, so dot-named staging files and dangling
// links appear in the comparisons.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A regular file, a folder and a dangling link each block the publish, and publishAs returns false
// without touching them. After one successful publish, the next call throws instead of returning
// false.
TEST(StagedFileTest, PublishNeverReplacesAnEntry)
{
    test::TempDir tmp;
    const QString file = tmp.write(QStringLiteral("taken.jpg"), "theirs");
    const QString dir = tmp.mkdir(QStringLiteral("dir.jpg"));
    const QString dangling = tmp.file(QStringLiteral("dangling.jpg"));
    const QString target = tmp.file(QStringLiteral("nowhere.jpg"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dangling).constData()), 0);
    {
        StagedFile staged(tmp.path(), QByteArray("ours"));
        EXPECT_FALSE(staged.publishAs(file));
        EXPECT_FALSE(staged.publishAs(dir));
        EXPECT_FALSE(staged.publishAs(dangling));
        EXPECT_TRUE(staged.publishAs(tmp.file(QStringLiteral("free.jpg"))));
        EXPECT_THROW(staged.publishAs(tmp.file(QStringLiteral("again.jpg"))), FileSystemError);
    }
    EXPECT_EQ(contentOf(file), QByteArray("theirs"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(contentOf(tmp.file(QStringLiteral("free.jpg"))), QByteArray("ours"));
    // Exactly the four entries remain, so neither the failed attempts nor the successful one left
    // a staging file.
    EXPECT_EQ(entriesOf(tmp.path()),
              (QStringList{QStringLiteral("dangling.jpg"), QStringLiteral("dir.jpg"), QStringLiteral("free.jpg"),
                           QStringLiteral("taken.jpg")}));
}

TEST(StagedFileTest, UnpublishedBytesLeaveNothingBehind)
{
    test::TempDir tmp;
    {
        // Staged without a name: a process killed now leaves nothing in the folder.
        StagedFile staged(tmp.path(), QByteArray("ours"));
        // With the system calls the staged bytes sit in an unnamed file, so the folder is empty
        // even before the destructor runs.
        EXPECT_EQ(entriesOf(tmp.path()), QStringList());
    }
    EXPECT_EQ(entriesOf(tmp.path()), QStringList());
}

// Sets errno and returns -1, the way a failing system call reports, so the code under test reads
// the error number it would get from the real call.
int unsupported(int errorNumber)
{
    errno = errorNumber;
    return -1;
}

// Replaces the publish calls for one test.
class InjectedPublishCalls {
public:
    // The constructor swaps the global calls in and the destructor puts the system calls back, so
    // a failed expectation cannot leave fakes in place for later tests.
    explicit InjectedPublishCalls(const PublishCalls& calls) { publishCalls() = calls; }
    ~InjectedPublishCalls() { publishCalls() = systemPublishCalls(); }
};

TEST(StagedFileTest, FoldersWithoutUnnamedFilesOrLinksStillPublishExclusively)
{
    const PublishCalls system = systemPublishCalls();
    PublishCalls noUnnamed = system;
    noUnnamed.openUnnamed = [](const char*) { return unsupported(EOPNOTSUPP); };
    PublishCalls fatLike = noUnnamed; // FAT and exFAT: no unnamed files, no hard links
    fatLike.linkNamed = [](const char*, const char*) { return unsupported(EPERM); };
    PublishCalls noRename = noUnnamed;
    noRename.renameNoReplace = [](const char*, const char*) { return unsupported(EINVAL); };
    PublishCalls unlinkable = system; // unnamed files exist but cannot be linked
    unlinkable.linkUnnamed = [](int, const char*) { return unsupported(EXDEV); };
    // Without unnamed files, without hard links and without an exclusive rename, publishing has no
    // exclusive route, and publishAs must throw.
    PublishCalls nothing = fatLike;
    nothing.renameNoReplace = [](const char*, const char*) { return unsupported(EINVAL); };

    const struct {
        const char* what;
        PublishCalls calls;
        int stagedEntries; // visible while staged
        bool publishes;
    } cases[] = {
        {"unnamed file, linked", system, 0, true},
        {"named file, exclusive rename", fatLike, 1, true},
        {"named file, link", noRename, 1, true},
        {"unnamed file not linkable, renamed", unlinkable, 0, true},
        {"no way to publish", nothing, 1, false},
    };
    // Each case gets its own folder and its own injection scope, so the cases cannot see one
    // another's files or calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InjectedPublishCalls injected(c.calls);
        test::TempDir tmp;
        const QString taken = tmp.write(QStringLiteral("taken.jpg"), "theirs");
        const QString free = tmp.file(QStringLiteral("free.jpg"));
        {
            StagedFile staged(tmp.path(), QByteArray("ours"));
            EXPECT_EQ(entriesOf(tmp.path()).size(), c.stagedEntries + 1);
            if (c.publishes) {
                EXPECT_FALSE(staged.publishAs(taken));
                EXPECT_TRUE(staged.publishAs(free));
            } else {
                try {
                    staged.publishAs(free);
                    ADD_FAILURE() << "published";
                } catch (const FileSystemError& e) {
                    // The error has to name the missing capabilities instead of failing with some
                    // generic system message.
                    EXPECT_NE(std::string(e.what()).find("neither hard links nor"), std::string::npos) << e.what();
                }
            }
        }
        EXPECT_EQ(contentOf(taken), QByteArray("theirs"));
        // When nothing publishes, free.jpg must not exist, and contentOf returns empty for it.
        EXPECT_EQ(contentOf(free), c.publishes ? QByteArray("ours") : QByteArray());
        const QStringList left = c.publishes ? QStringList{QStringLiteral("free.jpg"), QStringLiteral("taken.jpg")}
                                             : QStringList{QStringLiteral("taken.jpg")};
        EXPECT_EQ(entriesOf(tmp.path()), left);
    }
}

// Constructing a StagedFile sweeps the folder. The old .quilra-export-*.part file goes. The recent
// one stays, and so does the old photo.part, whose name lacks the prefix. The link named like a
// staging file remains, and its target keeps its content.
TEST(StagedFileTest, StagingFilesLeftByAKilledExportGoAfterAnHour)
{
    test::TempDir tmp;
    const QString old = tmp.write(QStringLiteral(".quilra-export-00112233aabbccdd.part"), "killed");
    const QString recent = tmp.write(QStringLiteral(".quilra-export-99887766aabbccdd.part"), "running");
    const QString photo = tmp.write(QStringLiteral("photo.part"), "not ours");
    const QString target = tmp.write(QStringLiteral("target.jpg"), "kept");
    const QString link = tmp.file(QStringLiteral(".quilra-export-0000000000000000.part"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // Two hours is past the one-hour age that separates a killed export's leftover from a running
    // one.
    const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-2 * 3600);
    for (const QString& path : {old, photo}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    }
    { StagedFile staged(tmp.path(), QByteArray("ours")); }
    EXPECT_EQ(entriesOf(tmp.path()),
              (QStringList{QStringLiteral(".quilra-export-0000000000000000.part"),
                           QStringLiteral(".quilra-export-99887766aabbccdd.part"), QStringLiteral("photo.part"),
                           QStringLiteral("target.jpg")}));
    EXPECT_EQ(contentOf(target), QByteArray("kept"));
}

// entryExists does not follow links, so a dangling link exists. A path through a regular file
// throws rather than reading as absent. makeFolders creates every missing level, accepts a folder
// that already exists, and throws when a parent is a file.
TEST(FileSystemTest, EntryExistsAndMakeFolders)
{
    test::TempDir tmp;
    const QString dangling = tmp.file(QStringLiteral("link"));
    ASSERT_EQ(::symlink("missing", QFile::encodeName(dangling).constData()), 0);
    EXPECT_TRUE(entryExists(dangling));
    EXPECT_FALSE(entryExists(tmp.file(QStringLiteral("none"))));
    tmp.write(QStringLiteral("file"), "x");
    EXPECT_THROW(entryExists(tmp.file(QStringLiteral("file/inside"))), FileSystemError);

    makeFolders(tmp.file(QStringLiteral("a/b/c")));
    EXPECT_TRUE(QFileInfo(tmp.file(QStringLiteral("a/b/c"))).isDir());
    makeFolders(tmp.file(QStringLiteral("a/b/c")));
    EXPECT_THROW(makeFolders(tmp.file(QStringLiteral("file/sub"))), FileSystemError);
}

} // namespace
} // namespace quilra
