/*
 * Checks keyboard focus in the gallery: the current tile gets a ring only when focus came from the
 * keyboard, tabbing into a scrolled grid picks a tile in view without moving the scroll, and Tab
 * crosses the library screen's parts in a fixed order. ringPixels measures the ring by counting
 * accent-coloured pixels in a thin band around one tile. Each fixture installs FocusRings on the
 * application, writes a folder of photos, starts the controller, opens the folder and shows the
 * pane in an active window before a test runs.
 */
#include "gallery_fixture.h"
#include "library_screen_fixture.h"

#include "app/theme.h"
#include "features/library/library_chrome.h"
#include "features/library/places_sidebar.h"
#include "features/library/sort_filter_bar.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace quilra::test {
namespace {

// Pixels of the accent colour in the band just outside a tile's frame, where only the focus
// ring is drawn.
int ringPixels(GalleryGrid& grid, int index)
{
    // The viewport is grabbed as it paints now, and converted to RGB32 so every pixel is read in
    // the same format.
    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect tile = grid.tileRect(index);
    const QColor gold = QuilraTheme::gold();
    int n = 0;
    // The band reaches five pixels past each edge. The tile grown by one pixel on each side is
    // skipped so its own frame is not counted, and points outside the grabbed image are skipped
    // too.
    for (int y = tile.top() - 5; y <= tile.bottom() + 5; ++y) {
        for (int x = tile.left() - 5; x <= tile.right() + 5; ++x) {
            if (tile.adjusted(-1, -1, 1, 1).contains(x, y) || !image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when its summed channel distance from gold is under 60, and the bool
            // adds 0 or 1. For example, distances 20, 20 and 19 sum to 59 and count, while 20, 20
            // and 20 do not.
            n += std::abs(c.red() - gold.red()) + std::abs(c.green() - gold.green()) + std::abs(c.blue() - gold.blue()) < 60;
        }
    }
    return n;
}

class GalleryFocusTest : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        FocusRings::install(*qApp);
        for (const char* name : {"shoot/a.jpg", "shoot/b.jpg", "shoot/c.jpg"})
            root.write(QString::fromLatin1(name), QByteArray());
        start();
        open(root.file(QStringLiteral("shoot")));
        showPane();
        // Qt gives focus only to widgets in the active window, so the assert waits for the window
        // system to confirm activation.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(GalleryFocusTest, TheCurrentTileIsRingedOnlyUnderKeyboardFocus)
{
    // A mouse click makes tile 1 current with no ring. settleTaps lets the double-click interval
    // pass so the tap is handled before the checks.
    click(1);
    settleTaps();
    ASSERT_TRUE(grid().hasFocus());
    EXPECT_EQ(grid().focusedIndex(), 1);
    EXPECT_EQ(ringPixels(grid(), 1), 0);
    // The grid rings its tile itself; no frame goes around the whole grid.
    EXPECT_EQ(FocusRings::ringedWidget(), nullptr);

    // An arrow key is keyboard navigation, so the ring appears on tile 2 and leaves tile 1. More
    // than 100 band pixels means a ring was drawn.
    QTest::keyClick(&grid(), Qt::Key_Right);
    EXPECT_EQ(grid().focusedIndex(), 2);
    EXPECT_GT(ringPixels(grid(), 2), 100);
    EXPECT_EQ(ringPixels(grid(), 1), 0);

    // A mouse click after keyboard use hides the ring again.
    click(0);
    settleTaps();
    EXPECT_EQ(ringPixels(grid(), 0), 0);
}

TEST_F(GalleryFocusTest, TheGridTakesFocusWithACurrentTile)
{
    // Focus goes to the window first, so the Tab-reason setFocus below is a real focus-in for the
    // grid.
    window->setFocus();
    ASSERT_FALSE(grid().hasFocus());
    grid().setFocus(Qt::TabFocusReason);
    // No tile was current yet, so taking focus makes tile 0 current, and the Tab reason rings it.
    EXPECT_EQ(grid().focusedIndex(), 0);
    EXPECT_GT(ringPixels(grid(), 0), 100);
}

// A folder of 60 photos, five columns in the 800 wide pane, a button that Tab leaves for
// the grid.
class ScrolledGridFocusTest : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        FocusRings::install(*qApp);
        for (int i = 0; i < 60; ++i)
            root.write(QStringLiteral("many/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), QByteArray());
        start();
        open(root.file(QStringLiteral("many")));
        showPane();
        before = new QPushButton(QStringLiteral("Before"), window.get());
        before->setFocusPolicy(Qt::StrongFocus);
        before->show();
        QWidget::setTabOrder(before, &grid());
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // 60 photos in 5 columns make 12 rows, far taller than the 600-high window, so the grid
        // can scroll.
        ASSERT_EQ(grid().entries().size(), 60);
        ASSERT_EQ(grid().metrics().columns, 5);
    }

    // The scroll position that puts tile `index`'s row at the top of the view, moved by `plus`.
    int rowTop(int index, int plus) const
    {
        // Tile tops are in content coordinates, so the top minus the grid margin is the scroll
        // value that puts that row first. For example, tile 15 starts row 3 (15 / 5), and plus 40
        // cuts that row so its tiles are partly hidden.
        return int(pane->grid()->metrics().tileRect(index).top() - GalleryGridMetrics::margin) + plus;
    }

    QPushButton* before = nullptr;
};

TEST_F(ScrolledGridFocusTest, TabbingInRingsATileInViewAndArrowsMoveFromIt)
{
    struct Case {
        const char* name;
        int current; // the tile made current before the grid scrolls (-1: none yet)
        int rowOf; // the tile whose row the view is scrolled to
        int plus; // pixels further down, cutting that row
        int expected; // the tile current and ringed once Tab brings the focus in
    };
    // With the view at the row of tiles 15 to 19, an uncut view gives 15. Cut by 40, the first
    // whole row starts at 20. A current tile 17 that is still whole is kept, and a current tile 2
    // that is far off is replaced by 40, the first tile of the view.
    const Case cases[] = {
        {"no current tile yet", -1, 15, 0, 15},
        {"the first tile, current since the folder opened", 0, 15, 0, 15},
        {"the first whole row when the top one is cut", 0, 15, 40, 20},
        {"the last current tile, still in view", 17, 15, 0, 17},
        {"the last current tile, cut off at the top", 17, 15, 40, 20},
        {"the last current tile, scrolled far away", 2, 40, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with focus on the button and a reset view, so the previous case's
        // current tile and scroll do not carry over.
        before->setFocus(Qt::OtherFocusReason);
        grid().resetView();
        if (c.current >= 0)
            ASSERT_TRUE(grid().setCurrentPath(grid().entries().at(c.current).path));
        ASSERT_FALSE(grid().hasFocus());
        const int scroll = rowTop(c.rowOf, c.plus);
        grid().verticalScrollBar()->setValue(scroll);
        // Confirms the scroll bar accepted the value, that is, the value lies inside its range.
        ASSERT_EQ(grid().verticalScrollBar()->value(), scroll);

        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(grid().hasFocus());
        EXPECT_EQ(grid().focusedIndex(), c.expected);
        EXPECT_EQ(grid().verticalScrollBar()->value(), scroll);
        EXPECT_GT(ringPixels(grid(), c.expected), 100);

        // Each expected tile plus one is in the same row, so Right moves the ring without
        // scrolling.
        QTest::keyClick(&grid(), Qt::Key_Right);
        EXPECT_EQ(grid().focusedIndex(), c.expected + 1);
        EXPECT_EQ(grid().verticalScrollBar()->value(), scroll);
        EXPECT_GT(ringPixels(grid(), c.expected + 1), 100);
        EXPECT_EQ(ringPixels(grid(), c.expected), 0);
    }
}

class LibraryTabOrderTest : public LibraryScreenTest {};

TEST_F(LibraryTabOrderTest, TabGoesTopBarSortAndFilterSidebarGrid)
{
    photo(QStringLiteral("shoot/a.jpg"));
    photo(QStringLiteral("shoot/sub/b.jpg"));
    make();
    await(controller->init());
    LibraryScreen& s = show(1366);
    open(root.file(QStringLiteral("shoot")), true);
    ASSERT_TRUE(runUntil([&] { return find<GalleryGrid>(QStringLiteral("galleryGrid"))->isVisible(); }));
    QApplication::processEvents();

    // The order Tab takes through the focusable widgets on screen, labelled by part.
    const QList<QPair<QWidget*, int>> parts = {
        {s.findChild<LibraryChrome*>(), 0},
        {s.findChild<GallerySortFilterBar*>(), 1},
        {s.findChild<PlacesSidebar*>(), 2},
        {s.findChild<GalleryGrid*>(), 3},
    };
    QList<int> visited;
    // Walks the focus chain from the screen round to itself. Only visible, enabled widgets that
    // take Tab count, each labelled by the part it is or lies inside, and widgets outside the four
    // parts are ignored.
    for (QWidget* w = s.nextInFocusChain(); w != &s; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled())
            continue;
        for (const auto& [part, label] : parts) {
            if (part && (part == w || part->isAncestorOf(w))) {
                visited << label;
                break;
            }
        }
    }
    ASSERT_FALSE(visited.isEmpty());
    // Sorted labels mean every stop in the top bar comes before the sort bar, then the sidebar,
    // then the grid. The loop below requires at least one stop in each part.
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end())) << ::testing::PrintToString(visited.toVector());
    for (int label : {0, 1, 2, 3})
        EXPECT_TRUE(visited.contains(label)) << label;
}

} // namespace
} // namespace quilra::test
