/*
 * Drives the library's image menu and viewer through ImageActionsTest, over three gallery entries
 * whose files exist but are not real JPEGs. Menu items are found by their "imageMenu_" object
 * names and triggered directly. Results are read back through the fake command's recorded calls,
 * the controller's selection, the viewer pointer and the paths handed to the Edit callback.
 * Because actions complete on the event loop, each check waits with runUntil.
 */
#include "features/library/fullscreen_viewer.h"
#include "features/library/image_menu.h"
#include "image_actions_fixture.h"
#include "widgets/notice_host.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using namespace quilra;
using namespace quilra::test;

namespace {

// Turns a menu into its item texts, writing separators as "-" so that layout and order can be
// compared as one list.
QStringList itemsOf(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

class ImageMenuTest : public ImageActionsTest {
protected:
    // Three photos a, b, c in a page of `size` with its image actions.
    void makePage(QSize size = QSize(1000, 700))
    {
        const QString folder = root.mkdir(QStringLiteral("shoot"));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            root.write(QStringLiteral("shoot/") + QString::fromLatin1(name), QByteArray("not a jpeg"));
        // The files only need to exist to be listed; their contents are never decoded here.
        showPage(folder, size);
    }
    const GalleryEntry& entry(int i) { return controller->visible().at(i); }
    QMenu* openMenu(int i, bool fromFullscreen = false) { return ImageActionsTest::openMenu(entry(i), fromFullscreen); }
    // The menu is hidden after the trigger so that a later openMenu does not find this menu still
    // visible.
    void choose(QMenu* menu, const QString& id)
    {
        QAction* action = menu->findChild<QAction*>(QStringLiteral("imageMenu_") + id);
        ASSERT_NE(action, nullptr) << id.toStdString();
        action->trigger();
        menu->hide();
    }
};

TEST_F(ImageMenuTest, ItemsInTheirOrder)
{
    struct Case {
        bool fromFullscreen;
        std::optional<QString> lastApp;
        QStringList items;
    };
    const QString withDots = QStringLiteral("Edit with\u2026");
    // Opening from fullscreen drops View. An empty remembered app is treated the same as none. A
    // named one adds an "Edit with" item for that app ahead of the item with the ellipsis.
    const Case cases[] = {
        {false, std::nullopt,
         {QStringLiteral("View"), QStringLiteral("Edit in Quilra"), QStringLiteral("-"),
          QStringLiteral("Edit with default app"), withDots, QStringLiteral("-"), QStringLiteral("Show in file manager")}},
        {false, QString(),
         {QStringLiteral("View"), QStringLiteral("Edit in Quilra"), QStringLiteral("-"),
          QStringLiteral("Edit with default app"), withDots, QStringLiteral("-"), QStringLiteral("Show in file manager")}},
        {true, QStringLiteral("GIMP"),
         {QStringLiteral("Edit in Quilra"), QStringLiteral("-"), QStringLiteral("Edit with default app"),
          QStringLiteral("Edit with GIMP"), withDots, QStringLiteral("-"), QStringLiteral("Show in file manager")}},
    };
    QWidget context;
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu(ImageMenu::buildPopup(&context, {QStringLiteral("a.jpg"), c.fromFullscreen, c.lastApp}));
        EXPECT_EQ(itemsOf(menu.get()), c.items);
    }
}

TEST_F(ImageMenuTest, AFailingRevealShowsANotice)
{
    makePage();
    // The fake command exits with status 1, and its output is trimmed before it goes into the
    // notice.
    command.answer = {1, QStringLiteral("  No file manager answered\n")};
    choose(openMenu(1), QStringLiteral("reveal"));
    QPointer<NoticeHost> notices = NoticeHost::of(page.get());
    ASSERT_TRUE(runUntil([&] { return !notices->currentText().isEmpty(); }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(notices->currentText(), QStringLiteral("Could not open: No file manager answered"));
    ASSERT_EQ(command.calls.size(), 1);
    // The reveal passes "-R" and the path to the command. The failure is reported only as a notice
    // and never as a controller error.
    EXPECT_EQ(command.calls[0], (QStringList{QStringLiteral("-R"), entry(1).path}));
    EXPECT_FALSE(controller->error().has_value());
}

TEST_F(ImageMenuTest, DefaultAppAndViewFromTheMenu)
{
    makePage();
    choose(openMenu(0), QStringLiteral("open_default"));
    ASSERT_TRUE(runUntil([&] { return command.calls.size() == 1; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(command.calls[0], QStringList{entry(0).path});

    choose(openMenu(2), QStringLiteral("view"));
    ASSERT_TRUE(runUntil([&] { return actions->viewer() != nullptr; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(actions->viewer()->index(), 2);
}

TEST_F(ImageMenuTest, EditInQuilraFromTheViewerClosesItAndSelectsOnlyThatPhoto)
{
    makePage();
    // Two other photos are selected first so the check can show that Edit replaces the selection
    // rather than adding to it.
    controller->toggleSelect(entry(0), true);
    controller->toggleSelect(entry(2), true);
    actions->openFullscreen(entry(1));
    QPointer<LibraryFullscreenViewer> viewer = actions->viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->index(), 1);

    QMenu* menu = openMenu(1, true);
    ASSERT_NE(menu, nullptr);
    // A menu opened from the viewer has no View item, since the photo is already being viewed.
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("imageMenu_view")), nullptr);
    choose(menu, QStringLiteral("edit"));
    ASSERT_TRUE(runUntil([&] { return !viewer; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(controller->selection(), QStringList{entry(1).path});
    EXPECT_EQ(edited, std::vector<QString>{entry(1).path});
    EXPECT_EQ(controller->pathsForEditor(edited[0]).first(), entry(1).path);
}

TEST_F(ImageMenuTest, TheViewersEditButtonHandsThePhotoOver)
{
    makePage();
    actions->openFullscreen(entry(2));
    QPointer<LibraryFullscreenViewer> viewer = actions->viewer();
    ASSERT_TRUE(viewer);
    // A later change of the visible photos does not reach the open viewer.
    controller->setFileFilter(GalleryFileFilter::png);
    QTest::mouseClick(viewer->findChild<QPushButton*>(QStringLiteral("viewerEdit")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !viewer; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(edited, std::vector<QString>{root.file(QStringLiteral("shoot/c.jpg"))});
}

TEST_F(ImageMenuTest, NoViewerForAPhotoNoLongerVisible)
{
    makePage();
    GalleryEntry gone = entry(0);
    gone.path = root.file(QStringLiteral("shoot/gone.jpg"));
    // The path is not among the visible entries, so no viewer opens.
    actions->openFullscreen(gone);
    EXPECT_EQ(actions->viewer(), nullptr);
}

TEST_F(ImageMenuTest, APhoneShowsASheetWithViewAndEdit)
{
    // At 600 by 800 the image actions use a sheet instead of a popup menu. The sheet offers View
    // and Edit but no reveal.
    makePage(QSize(600, 800));
    actions->showImageMenu(entry(0), QPoint(10, 10));
    auto* sheet = page->findChild<ImageMenuSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QPushButton*>(QStringLiteral("imageMenuSheet_view")), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("imageMenuSheet_reveal")), nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("imageMenuSheet_edit")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !edited.empty(); }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(edited, std::vector<QString>{entry(0).path});
    // Editing from the sheet also leaves only that photo selected.
    EXPECT_EQ(controller->selection(), QStringList{entry(0).path});
}

} // namespace
