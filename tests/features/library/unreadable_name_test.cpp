// A photo whose file name is not valid UTF-8 says so in its menu and in the viewer.

#include "features/library/fullscreen_viewer.h"
#include "features/library/image_menu.h"
#include "features/library/unreadable_name.h"
#include "image_actions_fixture.h"
#include "platform/fs/dir_list.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

using namespace quilra;
using namespace quilra::test;

namespace {

// Makes the file `name` (raw bytes, as an old card's file system holds them) in `folder`.
void makeFileByBytes(const QString& folder, const QByteArray& name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "not a jpeg", 10), 10);
    ::close(fd);
}

class UnreadableNameTest : public ImageActionsTest {
protected:
    // A folder with café.jpg written in Latin-1 (not UTF-8) and ok.jpg, open in a page.
    void makePage(QSize size = QSize(1000, 700))
    {
        const QString folder = root.mkdir(QStringLiteral("card"));
        makeFileByBytes(folder, "caf\xe9.jpg");
        makeFileByBytes(folder, "ok.jpg");
        showPage(folder, size);
        ASSERT_EQ(controller->visible().size(), 2);
    }
    const GalleryEntry& entry(const QString& startsWith)
    {
        for (const GalleryEntry& e : controller->visible())
            if (e.name.startsWith(startsWith))
                return e;
        ADD_FAILURE() << startsWith.toStdString();
        return controller->visible().front();
    }
};

} // namespace

TEST(UnreadableName, OnlyANameTheFileSystemCannotFindAgain)
{
    TempDir root;
    makeFileByBytes(root.path(), "caf\xe9.jpg"); // Latin-1: not UTF-8
    makeFileByBytes(root.path(), "caf\xc3\xa9.jpg"); // café in UTF-8
    makeFileByBytes(root.path(), "odd\xef\xbf\xbd.jpg"); // a real replacement character
    const struct {
        QString path;
        bool unreadable;
    } cases[] = {
        {root.file(QStringLiteral("caf\uFFFD.jpg")), true}, // how Qt lists the Latin-1 name
        {root.file(QStringLiteral("caf\u00e9.jpg")), false},
        {root.file(QStringLiteral("odd\uFFFD.jpg")), false},
        {root.file(QStringLiteral("missing.jpg")), false},
        {root.file(QStringLiteral("gone\uFFFD/x.jpg")), false}, // only the file's own name counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasUnreadableName(c.path), c.unreadable) << c.path.toStdString();
    int unreadable = 0;
    for (const QString& name : listRegularFileNames(root.path()))
        unreadable += hasUnreadableName(root.file(name)) ? 1 : 0;
    EXPECT_EQ(unreadable, 1) << "the folder listing names the Latin-1 file so";
}

TEST_F(UnreadableNameTest, TheMenuSaysWhyAndOffersNothing)
{
    makePage();
    QMenu* menu = openMenu(entry(QStringLiteral("caf")));
    ASSERT_NE(menu, nullptr);
    QAction* message = menu->findChild<QAction*>(QStringLiteral("imageMenu_unreadableName"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("This file's name isn't valid UTF-8; rename it to open it."));
    EXPECT_EQ(menu->actions().first(), message);
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    menu->hide();
    ASSERT_TRUE(runUntil([&] { return !menu->isVisible(); }));

    QMenu* plain = openMenu(entry(QStringLiteral("ok")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->findChild<QAction*>(QStringLiteral("imageMenu_unreadableName")), nullptr);
    EXPECT_TRUE(plain->findChild<QAction*>(QStringLiteral("imageMenu_view"))->isEnabled());
    plain->hide();
}

TEST_F(UnreadableNameTest, ThePhoneSheetSaysWhyAndOffersNothing)
{
    makePage(QSize(600, 800));
    actions->showImageMenu(entry(QStringLiteral("caf")), QPoint(100, 100), false);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] { return (sheet = page->findChild<QWidget*>(QStringLiteral("imageMenuSheet"))); }));
    auto* message = sheet->findChild<QLabel*>(QStringLiteral("imageMenuSheetUnreadableName"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), unreadableNameMessage());
    for (const char* row : {"imageMenuSheet_view", "imageMenuSheet_edit"})
        EXPECT_FALSE(sheet->findChild<QPushButton*>(QString::fromLatin1(row))->isEnabled()) << row;
}

TEST_F(UnreadableNameTest, TheViewerSaysWhyOnThatPhotoOnly)
{
    makePage();
    actions->openFullscreen(entry(QStringLiteral("caf")));
    LibraryFullscreenViewer* viewer = nullptr;
    ASSERT_TRUE(runUntil([&] { return (viewer = actions->viewer()) != nullptr; }));
    auto* message = viewer->findChild<QLabel*>(QStringLiteral("viewerUnreadableName"));
    auto* edit = viewer->findChild<QPushButton*>(QStringLiteral("viewerEdit"));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(viewer->index(), 0);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), unreadableNameMessage());
    EXPECT_FALSE(edit->isEnabled());

    QTest::keyClick(viewer, Qt::Key_Right);
    ASSERT_TRUE(runUntil([&] { return viewer->index() == 1 && !viewer->isSliding(); }));
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(edit->isEnabled());
}
