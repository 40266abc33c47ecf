#include "data/file_access.h"
#include "platform/desktop/file_chooser.h"
#include "platform/fs/dir_list.h"
#include "platform/fs/file_read.h"

#include "data/qt_printers.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QFile>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilra;
using ::testing::UnorderedElementsAre;

namespace {

void symlinkTo(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

TEST(FileAccessListing, KeepsImageFilesDirectlyInsideSortedByLowerCaseName)
{
    test::TempDir dir;
    for (const char* name : {"b.nef", "c.txt", "A.JPG", ".hidden.jpg", "photo.jpg.txt", "x.jpeg", "X.JPEG", "jpg", "sub/d.jpg"})
        dir.write(QString::fromUtf8(name), "data");
    symlinkTo(dir.file(QStringLiteral("A.JPG")), dir.file(QStringLiteral("link.jpg")));
    symlinkTo(dir.file(QStringLiteral("sub")), dir.file(QStringLiteral("folder.jpg")));
    dir.mkdir(QStringLiteral("album.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);

    const QStringList paths = test::await(FileAccess::listImagePathsRecursive(dir.path()));

    ASSERT_EQ(paths.size(), 5) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(paths.mid(0, 3),
              (QStringList{dir.file(QStringLiteral(".hidden.jpg")), dir.file(QStringLiteral("A.JPG")),
                           dir.file(QStringLiteral("b.nef"))}));
    // Equal lower-cased names keep the file system's order.
    EXPECT_THAT(paths.mid(3),
                UnorderedElementsAre(dir.file(QStringLiteral("x.jpeg")), dir.file(QStringLiteral("X.JPEG"))));
}

TEST(FileAccessListing, MissingFolderIsEmptyAndOtherFailuresReachTheCaller)
{
    test::TempDir dir;
    EXPECT_TRUE(test::await(FileAccess::listImagePathsRecursive(dir.file(QStringLiteral("gone")))).isEmpty());
    EXPECT_TRUE(test::await(FileAccess::listImagePathsRecursive(dir.file(QStringLiteral("gone/deeper")))).isEmpty());

    const QString file = dir.write(QStringLiteral("photo.jpg"), "data");
    try {
        test::await(FileAccess::listImagePathsRecursive(file));
        ADD_FAILURE() << "listing a file as a folder did not fail";
    } catch (const FolderListError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(file.toStdString()));
    }
}

TEST(FileAccessExtensions, TwentySixLowerCaseWithAndWithoutDots)
{
    const QStringList& exts = FileAccess::imageExtensions;
    ASSERT_EQ(exts.size(), 26);
    EXPECT_EQ(QSet<QString>(exts.begin(), exts.end()).size(), 26);
    EXPECT_EQ(exts.first(), QStringLiteral(".jpg"));
    EXPECT_EQ(exts.at(7), QStringLiteral(".tiff"));
    EXPECT_EQ(exts.at(8), QStringLiteral(".orf"));
    EXPECT_EQ(exts.last(), QStringLiteral(".iiq"));
    ASSERT_EQ(FileAccess::pickerExtensions.size(), 26);
    for (int i = 0; i < exts.size(); ++i) {
        EXPECT_EQ(exts[i], exts[i].toLower());
        EXPECT_EQ(QStringLiteral(".") + FileAccess::pickerExtensions[i], exts[i]);
    }
}

namespace {

class FakeChooser final : public FileChooser {
public:
    QList<QUrl> answer;
    bool fail = false;
    QString askedLabel;
    QStringList askedExtensions;
    std::optional<bool> askedSeveral;

    QCoro::Task<QList<QUrl>> chooseFiles(QString label, QStringList extensions, bool several) override
    {
        askedLabel = label;
        askedExtensions = extensions;
        askedSeveral = several;
        if (fail)
            throw std::runtime_error("the chooser broke");
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> chooseFolder() override { co_return std::nullopt; }
};

class FileAccessPickers : public ::testing::Test {
protected:
    FakeChooser chooser;
    test::OverrideScope<FileChooser*> installedChooser{&FileChooser::setOverride, &chooser};
    FileAccess access;
    test::TempDir dir;
};

} // namespace

TEST_F(FileAccessPickers, CancelGivesNothingAndEachPickerAsksForItsExtensions)
{
    EXPECT_TRUE(test::await(access.pickImages()).isEmpty());
    EXPECT_EQ(chooser.askedExtensions, FileAccess::pickerExtensions);
    EXPECT_EQ(chooser.askedLabel, QStringLiteral("Photos"));
    EXPECT_EQ(chooser.askedSeveral, true);

    EXPECT_TRUE(test::await(access.pickJpegs()).isEmpty());
    EXPECT_EQ(chooser.askedExtensions, (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg")}));
    EXPECT_EQ(chooser.askedSeveral, true);

    EXPECT_EQ(test::await(access.pickWatermark()), std::nullopt);
    EXPECT_EQ(chooser.askedExtensions,
              (QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")}));
    EXPECT_EQ(chooser.askedSeveral, false);
}

TEST_F(FileAccessPickers, KeepsEveryChosenFileByItsPathInTheChoosersOrderReadingNothing)
{
    const QString b = dir.write(QStringLiteral("b.jpg"), "BBBB");
    const QString empty = dir.write(QStringLiteral("empty.jpg"), "");
    const QString a = dir.write(QStringLiteral("a.nef"), "AA");
    // Files that cannot be read are found out when they are opened, as opened paths are.
    const QString vanished = dir.file(QStringLiteral("vanished.jpg"));
    const QString folder = dir.mkdir(QStringLiteral("folder.png"));
    chooser.answer = {QUrl::fromLocalFile(b),        QUrl::fromLocalFile(empty),
                      QUrl(QStringLiteral("https://example.com/remote.jpg")), QUrl::fromLocalFile(a),
                      QUrl::fromLocalFile(vanished), QUrl::fromLocalFile(folder)};

    const QList<PickedFile> picked = test::await(access.pickImages());

    // A file named by anything but a file URL has no path and is skipped.
    const QList<PickedFile> expected{{QStringLiteral("b.jpg"), {}, b},
                                     {QStringLiteral("empty.jpg"), {}, empty},
                                     {QStringLiteral("a.nef"), {}, a},
                                     {QStringLiteral("vanished.jpg"), {}, vanished},
                                     {QStringLiteral("folder.png"), {}, folder}};
    EXPECT_EQ(picked, expected);

    chooser.answer = {QUrl::fromLocalFile(a)};
    EXPECT_EQ(test::await(access.pickWatermark()), (PickedFile{QStringLiteral("a.nef"), {}, a}));
    chooser.answer = {QUrl::fromLocalFile(a)};
    EXPECT_EQ(test::await(access.pickJpegs()), (QList<PickedFile>{{QStringLiteral("a.nef"), {}, a}}));
}

TEST_F(FileAccessPickers, ChooserFailuresReachTheCaller)
{
    chooser.fail = true;
    EXPECT_THROW(test::await(access.pickImages()), std::runtime_error);
    EXPECT_THROW(test::await(access.pickWatermark()), std::runtime_error);
    EXPECT_THROW(test::await(access.pickJpegs()), std::runtime_error);
}
