/*
 * Drives the app shell over ShellRollTest's three-photo roll with keys and clicks. It checks that
 * opening a photo from the grid puts a full-window viewer over the shell, and that the viewer
 * keeps the keyboard while it is open. It also checks that closing the viewer brings back the
 * navigation and returns the grid's focus to the photo shown last.
 */
#include "shell_roll_fixture.h"

#include "app/navigation_bar.h"
#include "app/navigation_rail.h"
#include "app/open_folder_button.h"

#include <QApplication>
#include <QTest>

namespace quilra::test {
namespace {

// At 1366 wide, isPhone is false: the width is above every breakpoint in layout_test (phone below
// 720, compact below 820).
const QSize desktopSize(1366, 860);
// 700 is below the phone breakpoint of 720 but not below the narrow one of 640, so isPhoneLayout
// holds while the width is not narrow.
const QSize phoneSize(700, 900);

using ShellViewerTest = ShellRollTest;

TEST_F(ShellViewerTest, TheGridHasFocusAfterAnOpenAndEnterViewsTheCurrentTile)
{
    openRoll(desktopSize);
    ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
    EXPECT_EQ(grid()->focusedIndex(), 0);
    // Right moves the grid's focus from tile 0 to tile 1, so Return opens the viewer on the second
    // entry.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->currentPath(), grid()->entries().at(1).path);
}

TEST_F(ShellViewerTest, TheViewerCoversTheWindowHidesTheRailAndTakesTheKeys)
{
    AppShell& s = openRoll(desktopSize);
    auto* rail = s.findChild<NavigationRail*>(QStringLiteral("navigationRail"));
    ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
    press(Qt::Key_Return);
    LibraryFullscreenViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parentWidget(), &s);
    EXPECT_EQ(v->geometry(), s.rect());
    EXPECT_FALSE(rail->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), v);

    // Tab finds nothing beneath the viewer; the arrows page in it.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v);
    press(Qt::Key_Right);
    // The wait covers both the new index and the end of the slide, so the next Right starts from a
    // settled viewer.
    ASSERT_TRUE(runUntil([&] { return v->index() == 1 && !v->isSliding(); }));
    press(Qt::Key_Right);
    ASSERT_TRUE(runUntil([&] { return v->index() == 2 && !v->isSliding(); }));

    // Closed, the rail is back and the grid holds the photo viewed last.
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return viewer() == nullptr; }));
    EXPECT_TRUE(rail->isVisible());
    EXPECT_TRUE(rail->isEnabled());
    EXPECT_TRUE(grid()->hasFocus());
    EXPECT_EQ(grid()->focusedIndex(), 2);
}

TEST_F(ShellViewerTest, OnANarrowWindowTheBarAndOpenFolderHideUnderTheViewer)
{
    AppShell& s = openRoll(phoneSize);
    ASSERT_TRUE(s.isPhoneLayout());
    auto* bar = s.findChild<NavigationBar*>(QStringLiteral("navigationBar"));
    auto* openFolder = s.findChild<OpenFolderButton*>(QStringLiteral("openFolderButton"));
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(openFolder->isVisible());
    ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
    press(Qt::Key_Return);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(openFolder->isVisible());
    // The viewer's "Next" sits where the floating button was, and takes the click.
    auto* next = viewer()->findChild<QWidget*>(QStringLiteral("viewerNext"));
    const QPoint atNext = next->mapTo(&s, next->rect().center());
    // childAt returns the topmost child under the point, so this fails if the hidden floating
    // button or any other widget still lies over Next.
    EXPECT_EQ(s.childAt(atNext), next);

    QTest::mouseClick(viewer()->findChild<QWidget*>(QStringLiteral("viewerClose")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return viewer() == nullptr; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(openFolder->isVisible());
    EXPECT_TRUE(grid()->hasFocus());
}

} // namespace
} // namespace quilra::test
