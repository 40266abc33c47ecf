#include "platform/desktop/file_chooser.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quilra;

TEST(FileChooser, NameFilterMatchesEachExtensionInAnyCase)
{
    // The dialog matches each pattern as a case-sensitive wildcard.
    auto offered = [](const QStringList& extensions, const QString& name) {
        for (const QString& pattern : chooserNameFilter(extensions).split(QLatin1Char(' '))) {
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
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("nef"),
                                 QStringLiteral("3fr"), QStringLiteral("webp")};
    for (const auto& c : cases)
        EXPECT_EQ(offered(extensions, QString::fromUtf8(c.name)), c.offered) << c.name;
}

// The dialogs are set up and inspected, never shown.
TEST(FileChooser, DialogsAreSetUpForTheirRequest)
{
    QFileDialog several;
    setUpFileDialog(several, {QStringLiteral("png"), QStringLiteral("jpg")}, true);
    EXPECT_EQ(several.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(several.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(several.nameFilters(), QStringList{chooserNameFilter({QStringLiteral("png"), QStringLiteral("jpg")})});

    QFileDialog one;
    setUpFileDialog(one, {QStringLiteral("png")}, false);
    EXPECT_EQ(one.fileMode(), QFileDialog::ExistingFile);

    QFileDialog folder;
    setUpFolderDialog(folder);
    EXPECT_EQ(folder.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(folder.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(folder.isVisible());
}
