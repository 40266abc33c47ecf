#include "platform/fs/file_publish.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace quilra {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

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
    EXPECT_EQ(entriesOf(tmp.path()), (QStringList{"dangling.jpg", "dir.jpg", "free.jpg", "taken.jpg"}));
}

TEST(StagedFileTest, UnpublishedBytesLeaveNothingBehind)
{
    test::TempDir tmp;
    {
        StagedFile staged(tmp.path(), QByteArray("ours"));
        EXPECT_EQ(entriesOf(tmp.path()).size(), 1);
    }
    EXPECT_EQ(entriesOf(tmp.path()), QStringList());
}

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
