#include "platform/desktop/file_chooser.h"

#include <QFileDialog>

#include <gtest/gtest.h>

using namespace quilra;

TEST(FileChooser, NameFilterOffersEachExtensionInBothCases)
{
    EXPECT_EQ(chooserNameFilter({"jpg", "jpeg"}).toStdString(), "*.jpg *.JPG *.jpeg *.JPEG");
    EXPECT_EQ(chooserNameFilter({"3fr", "webp"}).toStdString(), "*.3fr *.3FR *.webp *.WEBP");
}

// The dialogs are set up and inspected, never shown.
TEST(FileChooser, DialogsAreSetUpForTheirRequest)
{
    QFileDialog several;
    setUpFileDialog(several, {"png", "jpg"}, true);
    EXPECT_EQ(several.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(several.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(several.nameFilters(), QStringList{"*.png *.PNG *.jpg *.JPG"});

    QFileDialog one;
    setUpFileDialog(one, {"png"}, false);
    EXPECT_EQ(one.fileMode(), QFileDialog::ExistingFile);

    QFileDialog folder;
    setUpFolderDialog(folder);
    EXPECT_EQ(folder.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(folder.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(folder.isVisible());
}
