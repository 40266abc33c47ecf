#include "gallery_fixture.h"
#include "library_screen_fixture.h"

#include "app/theme.h"
#include "features/library/library_chrome.h"
#include "features/library/places_sidebar.h"
#include "features/library/sort_filter_bar.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace quilra::test {
namespace {

// Pixels of the accent colour in the band just outside a tile's frame, where only the focus
// ring is drawn.
int ringPixels(GalleryGrid& grid, int index)
{
    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect tile = grid.tileRect(index);
    const QColor gold = QuilraTheme::gold();
    int n = 0;
    for (int y = tile.top() - 5; y <= tile.bottom() + 5; ++y) {
        for (int x = tile.left() - 5; x <= tile.right() + 5; ++x) {
            if (tile.adjusted(-1, -1, 1, 1).contains(x, y) || !image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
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
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(GalleryFocusTest, TheCurrentTileIsRingedOnlyUnderKeyboardFocus)
{
    click(1);
    settleTaps();
    ASSERT_TRUE(grid().hasFocus());
    EXPECT_EQ(grid().focusedIndex(), 1);
    EXPECT_EQ(ringPixels(grid(), 1), 0);
    // The grid rings its tile itself; no frame goes around the whole grid.
    EXPECT_EQ(FocusRings::ringedWidget(), nullptr);

    QTest::keyClick(&grid(), Qt::Key_Right);
    EXPECT_EQ(grid().focusedIndex(), 2);
    EXPECT_GT(ringPixels(grid(), 2), 100);
    EXPECT_EQ(ringPixels(grid(), 1), 0);

    click(0);
    settleTaps();
    EXPECT_EQ(ringPixels(grid(), 0), 0);
}

TEST_F(GalleryFocusTest, TheGridTakesFocusWithACurrentTile)
{
    window->setFocus();
    ASSERT_FALSE(grid().hasFocus());
    grid().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid().focusedIndex(), 0);
    EXPECT_GT(ringPixels(grid(), 0), 100);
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
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end())) << ::testing::PrintToString(visited.toVector());
    for (int label : {0, 1, 2, 3})
        EXPECT_TRUE(visited.contains(label)) << label;
}

} // namespace
} // namespace quilra::test
