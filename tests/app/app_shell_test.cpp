/*
 * Checks AppShell's two layouts through widgets found by object name. At desktopSize, a navigation
 * rail and a stacked body switch pages at once. At phoneSize, a navigation bar and a PageView
 * named phoneBody slide between pages and follow drags and touchpad swipes. Tests also open photos
 * in the editor through AppShellProbe, holding decodes at a gate to see what the shell shows
 * mid-opening. They also check that the three page widgets survive crossing the 720-pixel
 * breakpoint.
 */
#include "shell_fixture.h"

#include "data/qt_printers.h"

#include "app/navigation_bar.h"
#include "app/navigation_destination.h"
#include "app/navigation_rail.h"
#include "app/open_folder_button.h"
#include "app/page_view.h"
#include "features/support/support_sheet_widget.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <chrono>

using namespace std::chrono_literals;

namespace quilra::test {
namespace {

const QSize desktopSize(1366, 860);
const QSize phoneSize(700, 900);

// Finds a descendant of root by object name, cast to T; nullptr when none matches or the type
// differs.
template<typename T = QWidget>
T* child(const QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

// What the phone layout shows: the page in view and the state of "Open folder".
struct PhoneView {
    int page;
    bool openFolderShown;
};

// Snapshot of phoneBody's current page and whether Open folder is visible; the tests expect the
// button only on page 0.
PhoneView phoneView(const AppShell& shell)
{
    auto* view = child<PageView>(shell, "phoneBody");
    auto* button = child<OpenFolderButton>(shell, "openFolderButton");
    return {view->currentPage(), button->isVisible()};
}

TEST_F(ShellTest, GoToOutsideThePagesChangesNothing)
{
    for (const QSize size : {desktopSize, phoneSize}) {
        AppShell& s = makeShell(size);
        // Lets the slide to page 2 finish first, so the isMoving check below shows an out-of-range
        // goTo started no new slide.
        AppShellProbe::goTo(s, 2);
        ASSERT_TRUE(runUntil([&] { return !child<PageView>(s, "phoneBody")->isMoving(); }, 2000ms));
        // -1 and 3 lie just outside the three pages 0 to 2.
        for (const int i : {-1, 3}) {
            AppShellProbe::goTo(s, i);
            EXPECT_EQ(s.tab(), 2) << "goTo " << i << " at " << size.width();
            EXPECT_EQ(child<NavigationRail>(s, "navigationRail")->selected(), 2);
            EXPECT_EQ(child<NavigationBar>(s, "navigationBar")->selected(), 2);
            EXPECT_FALSE(child<PageView>(s, "phoneBody")->isMoving());
        }
    }
}

TEST_F(ShellTest, RailSwitchesPagesAtOnceWithBetaAndHelpAtTheBottom)
{
    AppShell& s = makeShell(desktopSize);
    ASSERT_FALSE(s.isPhoneLayout());
    auto* rail = child<NavigationRail>(s, "navigationRail");
    auto* body = child<QStackedWidget>(s, "desktopBody");
    EXPECT_GE(rail->width(), NavigationRail::minimumWidth);

    QTest::mouseClick(child<QWidget>(s, "railEditor"), Qt::LeftButton);
    EXPECT_EQ(s.tab(), 1);
    EXPECT_EQ(body->currentWidget(), s.page(1));
    EXPECT_TRUE(s.page(1)->isVisible());
    EXPECT_FALSE(s.page(0)->isVisible());

    QTest::mouseClick(child<QWidget>(s, "railShutter"), Qt::LeftButton);
    EXPECT_EQ(body->currentWidget(), s.page(2));

    const QWidget* help = rail->helpButton();
    const QWidget* beta = rail->betaMark();
    EXPECT_EQ(help->toolTip(), QStringLiteral("Help & feedback"));
    EXPECT_EQ(beta->property("text").toString(), QStringLiteral("BETA"));
    // geometry().bottom() is the last pixel row, hence the - 1. The help button ends bottomMargin
    // pixels above the rail's bottom edge, and the beta mark ends 4 pixels above the help button.
    EXPECT_EQ(rail->height() - help->geometry().bottom() - 1, NavigationRail::bottomMargin);
    EXPECT_EQ(help->geometry().top() - beta->geometry().bottom() - 1, 4);
}

TEST_F(ShellTest, HelpButtonOpensOneSheetAtATime)
{
    AppShell& s = makeShell(desktopSize);
    QToolButton* help = child<NavigationRail>(s, "navigationRail")->helpButton();
    // Counts sheets anywhere under the top-level window rather than only under the shell.
    auto sheets = [&] { return s.window()->findChildren<SupportSheet*>().size(); };

    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_EQ(sheets(), 1);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(sheets(), 1);

    s.window()->findChild<SupportSheet*>()->close();
    // The sheet goes only after close, through the event loop, so the test waits for none to
    // remain before clicking again.
    ASSERT_TRUE(runUntil([&] { return sheets() == 0; }, 3000ms));
    QCoreApplication::processEvents();
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(sheets(), 1);
}

TEST_F(ShellTest, PhoneBarSlidesToThePageAndSwipesBack)
{
    AppShell& s = makeShell(phoneSize);
    ASSERT_TRUE(s.isPhoneLayout());
    EXPECT_TRUE(phoneView(s).openFolderShown);
    auto* bar = child<NavigationBar>(s, "navigationBar");
    EXPECT_EQ(bar->height(), NavigationBar::barHeight);

    QTest::mouseClick(child<QWidget>(s, "barShutter"), Qt::LeftButton);
    auto* view = child<PageView>(s, "phoneBody");
    EXPECT_EQ(s.tab(), 2);
    // The tab changes at once while the view is still sliding, and Open folder hides as soon as
    // the tab leaves the library.
    EXPECT_TRUE(view->isMoving());
    EXPECT_FALSE(phoneView(s).openFolderShown);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([&] { return !view->isMoving(); }, 2000ms));
    EXPECT_GE(clock.elapsed(), 250);
    // At rest the offset is the page index times the view width, e.g. 1400 for page 2 in a view
    // 700 wide.
    EXPECT_DOUBLE_EQ(view->offset(), 2.0 * view->width());
    EXPECT_EQ(bar->selected(), 2);

    // A touchpad swipe to the right goes back one page at a time.
    for (const int expected : {1, 0}) {
        // A horizontal pixel delta of +120 with no angle delta, in the ScrollUpdate phase as a
        // touchpad sends; positive x goes back one page.
        QWheelEvent swipe(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(120, 0), QPoint(0, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(view, &swipe);
        ASSERT_TRUE(runUntil([&] { return !view->isMoving(); }, 2000ms));
        EXPECT_EQ(s.tab(), expected);
        EXPECT_EQ(bar->selected(), expected);
        spinFor(300ms); // the gap that ends one swipe gesture
    }
    EXPECT_TRUE(phoneView(s).openFolderShown);
}

TEST_F(ShellTest, PhoneDragOnAFreeAreaMovesToTheNeighbourPage)
{
    AppShell& s = makeShell(phoneSize);
    auto* view = child<PageView>(s, "phoneBody");
    // Presses 40 pixels from the right edge and drags 400 pixels left in 20-pixel steps; from page
    // 0 the release lands on page 1.
    const QPoint from(view->width() - 40, 200);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx = 20; dx <= 400; dx += 20)
        QTest::mouseMove(view, from - QPoint(dx, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from - QPoint(400, 0));
    ASSERT_TRUE(runUntil([&] { return !view->isMoving(); }, 2000ms));
    EXPECT_EQ(s.tab(), 1);
    EXPECT_FALSE(phoneView(s).openFolderShown);
}

TEST_F(ShellTest, OpenFolderIsDisabledWhileTheLibraryIsBusy)
{
    const QString folder = photos.mkdir(QStringLiteral("roll"));
    AppShell& s = makeShell(phoneSize);
    auto* button = child<OpenFolderButton>(s, "openFolderButton");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Open folder"));

    // Listings now wait at listingGate, so the library stays busy until the gate opens.
    holdListings = true;
    library->run(library->openPath(folder, false), "Could not open folder");
    ASSERT_TRUE(library->busy());
    EXPECT_FALSE(button->isEnabled());
    listingGate->open();
    ASSERT_TRUE(runUntil([&] { return !library->busy(); }));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(ShellTest, PreferredPathOpensAtItsIndexAndShowsTheEditorWhenTheOpeningEnds)
{
    photo(QStringLiteral("a.jpg"));
    const QString b = photo(QStringLiteral("b.jpg"));
    photo(QStringLiteral("c.jpg"));
    await(library->openPath(photos.path(), false));
    ASSERT_EQ(library->visible().size(), 3);

    for (const QSize size : {desktopSize, phoneSize}) {
        AppShell& s = makeShell(size);
        // Each size gets a fresh gate, so the shell can be inspected while the decode is held.
        holdDecodes = true;
        decodeGate = std::make_unique<Gate>();
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await AppShellProbe::openInEditor(s, b);
            done = true;
        };
        // Held in a variable so the coroutine keeps running while the test waits; done turns true
        // when openInEditor returns.
        QCoro::Task<> task = run();
        ASSERT_TRUE(runUntil([&] { return decodesStarted > 0; }));
        EXPECT_EQ(s.tab(), 0) << "the Editor shows only once the photos are open";
        decodeGate->open();
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_EQ(s.tab(), 1);
        ASSERT_EQ(workspace->photos().size(), 3u);
        ASSERT_TRUE(workspace->current());
        EXPECT_EQ(workspace->current()->path.value_or(QString()), b);
        // Reset for the next size, since the fixture's counter carries over.
        decodesStarted = 0;
    }
}

TEST_F(ShellTest, EditorShowsEvenWhenThePhotoCannotBeRead)
{
    // Bytes that are not an image; the editor page must appear even so.
    const QString broken = photos.write(QStringLiteral("broken.jpg"), QByteArray("not a photo"));
    await(library->openPath(photos.path(), false));
    AppShell& s = makeShell(desktopSize);
    await(AppShellProbe::openInEditor(s, broken));
    EXPECT_EQ(s.tab(), 1);
}

TEST_F(ShellTest, EmptyFolderWithoutSelectionDoesNothing)
{
    await(library->openPath(photos.path(), false));
    AppShell& s = makeShell(desktopSize);
    // With an empty folder and no preferred path, nothing changes the tab or starts a decode.
    await(AppShellProbe::openInEditor(s, std::nullopt));
    EXPECT_EQ(s.tab(), 0);
    EXPECT_TRUE(workspace->photos().empty());
    EXPECT_EQ(decodesStarted, 0);
}

TEST_F(ShellTest, ShellGoneBeforeTheOpeningEndsIsLeftAlone)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    await(library->openPath(photos.path(), false));
    makeShell(desktopSize);
    holdDecodes = true;
    bool done = false;
    auto run = [&](AppShell& s) -> QCoro::Task<> {
        co_await AppShellProbe::openInEditor(s, a);
        done = true;
    };
    QCoro::Task<> task = run(*shell);
    ASSERT_TRUE(runUntil([&] { return decodesStarted > 0; }));
    // The shell goes while the decode is held. The opening must still finish and fill the
    // workspace, which outlives the shell.
    shell.reset();
    decodeGate->open();
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(workspace->photos().size(), 1u);
}

TEST_F(ShellTest, PagesKeepTheirWidgetsAcrossTheBreakpoint)
{
    AppShell& s = makeShell(desktopSize);
    AppShellProbe::goTo(s, 2);
    // The guarded pointers turn null if a page is deleted, and the marker would be missing on a
    // rebuilt page.
    const QList<QPointer<QWidget>> before{s.page(0), s.page(1), s.page(2)};
    for (QWidget* page : before)
        page->setProperty("marker", page->objectName());

    // 719 and 720 sit on either side of the breakpoint; only widths below 720 use the phone
    // layout.
    for (const QSize size : {phoneSize, desktopSize, QSize(719, 800), QSize(720, 800)}) {
        s.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.isPhoneLayout(), size.width() < 720) << size.width();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(before[i]) << "page " << i << " was destroyed at " << size.width();
            EXPECT_EQ(s.page(i), before[i].data());
            EXPECT_TRUE(s.isAncestorOf(before[i]));
            EXPECT_EQ(before[i]->property("marker").toString(), before[i]->objectName());
        }
        // The page in view follows the tab through both layouts.
        EXPECT_EQ(s.tab(), 2);
        EXPECT_TRUE(s.page(2)->isVisible()) << size.width();
        EXPECT_FALSE(s.page(0)->isVisible()) << size.width();
    }
}

} // namespace
} // namespace quilra::test
