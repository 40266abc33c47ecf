/*
 * Checks the desktop file chooser helpers: the name filter built from a list of extensions, how
 * file and folder dialogs are configured for a request, and which folder they open in. The first
 * test splits the output of chooserNameFilter on spaces and runs each piece through Qt's
 * case-sensitive wildcard matcher, so a name counts as offered only when some pattern matches it
 * whole. The other tests configure real QFileDialog objects without showing them and compare their
 * start folder with chooserStartFolder.
 */
#include "platform/desktop/file_chooser.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quilra;

TEST(FileChooser, NameFilterMatchesEachExtensionInAnyCase)
{
    // The dialog matches each pattern as a case-sensitive wildcard.
    auto offered = [](const QStringList& extensions, const QString& name) {
        // The filter is read as space-separated wildcard patterns, the same form QFileDialog takes
        // between the parentheses of a name filter.
        for (const QString& pattern : chooserNameFilter(extensions).split(QLatin1Char(' '))) {
            // wildcardToRegularExpression anchors the pattern to the whole name, which is why
            // "x.jpgx" and "photo.jpg.txt" are not offered.
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
            if (re.match(name).hasMatch())
                return true;
        }
        return false;
    };
    const struct {
        const char* name;
        bool offered;
    } cases[] = {
        {"x.jpg", true},  {"x.JPG", true},      {"x.Jpg", true},   {"y.Nef", true},     {"z.jPeG", true},
        {"a.3FR", true},  {"a.3fr", true},      {"b.Webp", true},  {"photo.jpg.txt", false},
        {"jpg", false},   {"x.jpgx", false},    {"x.3gr", false},  {".Nef", true},
    };
    // "3fr" starts with a digit, so letter case can only vary in its letters: "a.3FR" and "a.3fr"
    // must pass while "x.3gr" must not.
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("nef"),
                                 QStringLiteral("3fr"), QStringLiteral("webp")};
    for (const auto& c : cases)
        EXPECT_EQ(offered(extensions, QString::fromUtf8(c.name)), c.offered) << c.name;
}

// The dialogs are set up and inspected, never shown.
TEST(FileChooser, DialogsAreSetUpForTheirRequest)
{
    // Run from a folder that is neither Pictures nor home, as an application started from a
    // menu or a build tree is.
    test::TempDir elsewhere;
    // The working folder is saved here and restored at the end, because the test changes it for
    // the whole process.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Paths are compared in canonical form, because the dialog may report the same folder through
    // a different spelling, such as a symbolic link.
    const QString start = QDir(chooserStartFolder()).canonicalPath();

    QFileDialog several;
    setUpFileDialog(several, QStringLiteral("Photos"), {QStringLiteral("png"), QStringLiteral("jpg")}, true);
    EXPECT_EQ(several.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(several.acceptMode(), QFileDialog::AcceptOpen);
    // One entry is expected: the label, then the patterns from chooserNameFilter inside
    // parentheses.
    EXPECT_EQ(several.nameFilters(),
              QStringList{QStringLiteral("Photos (") + chooserNameFilter({QStringLiteral("png"), QStringLiteral("jpg")}) +
                          QLatin1Char(')')});
    EXPECT_TRUE(several.testOption(QFileDialog::HideNameFilterDetails)) << "the list names \"Photos\", no patterns";
    EXPECT_EQ(several.directory().canonicalPath(), start);

    QFileDialog one;
    setUpFileDialog(one, QStringLiteral("Logos"), {QStringLiteral("png")}, false);
    EXPECT_EQ(one.fileMode(), QFileDialog::ExistingFile);

    QFileDialog folder;
    setUpFolderDialog(folder);
    EXPECT_EQ(folder.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(folder.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(folder.directory().canonicalPath(), start);
    // If the start folder were the working folder, the directory checks above would pass for the
    // wrong reason.
    EXPECT_NE(start, QDir(elsewhere.path()).canonicalPath()) << "never the working folder";
    EXPECT_FALSE(folder.isVisible());
    QDir::setCurrent(before);
}

// With no Pictures path, or one that does not exist yet, the home path is returned; the Pictures
// path is returned only once the folder is created.
TEST(FileChooser, StartsInPicturesOrElseAtHome)
{
    test::TempDir home;
    const QString pictures = home.path() + QStringLiteral("/Pictures");
    EXPECT_EQ(chooserStartFolder(pictures, home.path()), home.path()) << "no Pictures folder yet";
    EXPECT_EQ(chooserStartFolder(QString(), home.path()), home.path()) << "the desktop names none";
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(chooserStartFolder(pictures, home.path()), pictures);
}
