/*
 * Checks the gallery pane and its grid: column metrics, which tiles open a menu and where it
 * opens, and how clicks, double clicks and keys change the selection, the current tile and the
 * viewer. It also checks that scroll and focus outlast a selection change, that thumbnails are
 * asked for only by tiles painted in view while the next screen is made ahead, and the library,
 * empty-folder and spinner states. Most tests start the controller, open a folder and then show
 * the pane. The fixture's callbacks record viewer opens in viewed and menu requests in menus.
 */
#include "features/library/gallery_empty_state.h"
#include "gallery_fixture.h"
#include "platform/image_cache/desktop_thumbnails.h"
#include "support/mpf_builder.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using namespace quilra;
using namespace quilra::test;

namespace {

// Returns null when no label has that object name.
QLabel* label(QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name));
}

class GalleryPaneTest : public GalleryTest {
protected:
    // A folder of `n` photos named p000.jpg, p001.jpg, ...
    QString photoFolder(int n)
    {
        const QString dir = root.mkdir(QStringLiteral("shoot"));
        for (int i = 0; i < n; ++i)
            photo(QStringLiteral("shoot/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        return dir;
    }
    // The grid's entries are in tile order, so an index names the same photo as tileRect(index).
    QString pathOf(int index) { return grid().entries().at(index).path; }
};

TEST_F(GalleryPaneTest, ColumnsKeepEveryTileAtMost160Wide)
{
    struct Case {
        double width;
        int columns;
    };
    // Usable width = width - 24; n columns fit while (usable - 10 (n - 1)) / n <= 160.
    const Case cases[] = {{184, 1}, {185, 2}, {354, 2}, {355, 3}, {800, 5}, {1366, 8}};
    for (const Case& c : cases) {
        const GalleryGridMetrics m = GalleryGridMetrics::forWidth(c.width, 20);
        EXPECT_EQ(m.columns, c.columns) << c.width;
        EXPECT_LE(m.tileWidth, 160.0 + 1e-9) << c.width;
        // Tiles and their 10-pixel gaps plus the 24 of margin fill the width exactly, so tile
        // width stretches to fit rather than staying fixed.
        EXPECT_NEAR(m.tileWidth * m.columns + 10 * (m.columns - 1) + 24, c.width, 1e-6) << c.width;
        EXPECT_NEAR(m.tileWidth / m.tileHeight, 0.82, 1e-9);
    }
    const GalleryGridMetrics m = GalleryGridMetrics::forWidth(800, 12);
    // With 12 entries the first tile sits at the 12-pixel margin. Tile 6 is in the second row of
    // five, one tile height and a 10-pixel gap lower, and 12 entries make rows of 5, 5 and 2.
    EXPECT_EQ(m.tileRect(0).topLeft(), QPointF(12, 12));
    EXPECT_NEAR(m.tileRect(6).top(), 12 + m.tileHeight + 10, 1e-9);
    EXPECT_EQ(m.rows, 3);
}

TEST_F(GalleryPaneTest, FolderTilesHaveNoMenu)
{
    root.mkdir(QStringLiteral("trip/day1"));
    root.mkdir(QStringLiteral("trip/day2"));
    start();
    open(root.file(QStringLiteral("trip")));
    showPane();
    ASSERT_EQ(pane->shows(), GalleryPane::Shows::grid);
    ASSERT_EQ(grid().entries().size(), 2);

    // A right click on tile 0 and a press on tile 1 held past longPressMs would each open a
    // photo's menu, but folders get none.
    QContextMenuEvent right(QContextMenuEvent::Mouse, grid().tileRect(0).center(),
                            viewport()->mapToGlobal(grid().tileRect(0).center()));
    QApplication::sendEvent(viewport(), &right);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, grid().tileRect(1).center());
    spinFor(std::chrono::milliseconds(GalleryGrid::longPressMs + 150));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, grid().tileRect(1).center());
    EXPECT_TRUE(menus.empty());

    // Where a photo has its "more" button, a folder tile is just a tile: it opens the folder.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, grid().moreRect(0).center());
    // Navigation is asynchronous, so the test waits for the controller to reach day1.
    ASSERT_TRUE(runUntil([&] { return controller->currentPath() == root.file(QStringLiteral("trip/day1")); }));
    EXPECT_TRUE(menus.empty());
}

TEST_F(GalleryPaneTest, PhotosOpenTheirMenuAtThePartsPoints)
{
    start();
    open(photoFolder(3));
    showPane();
    // A menu from the "more" button or a long press is anchored 7 pixels in from the tile's
    // top-right corner and 24 down, in global coordinates. Only the right-click menu opens at the
    // pointer.
    const QPoint tilePoint = viewport()->mapToGlobal(grid().tileRect(1).topRight() + QPoint(1 - 8, 24));

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, grid().moreRect(1).center());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, grid().tileRect(1).center());
    spinFor(std::chrono::milliseconds(GalleryGrid::longPressMs + 150));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, grid().tileRect(1).center());
    const QPoint pointer = grid().tileRect(1).center() + QPoint(5, 7);
    QContextMenuEvent right(QContextMenuEvent::Mouse, pointer, viewport()->mapToGlobal(pointer));
    QApplication::sendEvent(viewport(), &right);
    // Any tap would have been handled once the double-click interval passes, so an empty selection
    // below shows none happened.
    settleTaps();

    // One menu each from the button, the long press and the right click.
    ASSERT_EQ(menus.size(), 3u);
    for (const MenuCall& m : menus)
        EXPECT_EQ(m.path, pathOf(1));
    EXPECT_EQ(menus[0].at, tilePoint);
    EXPECT_EQ(menus[1].at, tilePoint);
    EXPECT_EQ(menus[2].at, viewport()->mapToGlobal(pointer));
    // Neither the "more" button nor the long press was also a tap.
    EXPECT_TRUE(controller->selection().isEmpty());
}

TEST_F(GalleryPaneTest, ClicksChangeTheSelection)
{
    start();
    open(photoFolder(3));
    showPane();
    struct Step {
        int index;
        Qt::KeyboardModifiers modifiers;
        QList<int> selected;
    };
    // As the expected lists show, a plain click selects only its photo, unless that photo was the
    // only one selected, which clears the selection. Shift, Control and Meta each toggle the
    // clicked photo, and the list keeps the order photos were added.
    const Step steps[] = {
        {0, Qt::NoModifier, {0}},
        {2, Qt::ShiftModifier, {0, 2}},
        {1, Qt::ControlModifier, {0, 2, 1}},
        {2, Qt::ShiftModifier, {0, 1}},
        {0, Qt::MetaModifier, {1}},
        {1, Qt::NoModifier, {}}, // a plain click on the only selected photo
        {2, Qt::NoModifier, {2}},
        {0, Qt::NoModifier, {0}},
    };
    for (const Step& s : steps) {
        click(s.index, s.modifiers);
        QStringList expected;
        for (int i : s.selected)
            expected << pathOf(i);
        // Waits up to two seconds for the controller's selection to equal the expected list, order
        // included.
        EXPECT_TRUE(runUntil([&] { return controller->selection() == expected; }, std::chrono::milliseconds(2000)))
            << "after clicking " << s.index << ": " << controller->selection().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(GalleryPaneTest, DoubleClickOpensTheViewerWithoutSelecting)
{
    start();
    open(photoFolder(3));
    // A selection made beforehand must survive the double click unchanged.
    controller->selectOnly(controller->visible().at(0));
    showPane();
    // The press and release of the first click, then the second press as a double click.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, grid().tileRect(2).center());
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, grid().tileRect(2).center());
    settleTaps();
    // One viewer call for tile 2 with the selection left on tile 0 means neither click of the pair
    // became a tap.
    EXPECT_EQ(viewed, std::vector<QString>{pathOf(2)});
    EXPECT_EQ(controller->selection(), QStringList{pathOf(0)});
}

TEST_F(GalleryPaneTest, KeysMoveTheFocusAndEnterOpensTheViewer)
{
    start();
    open(photoFolder(12));
    // A 600-wide pane leaves 576, and three columns would be 185, so there are four columns of
    // 136.5. At least two columns are needed for Down to move a whole row.
    showPane(QSize(600, 800));
    const int columns = grid().metrics().columns;
    ASSERT_GE(columns, 2);
    grid().setFocus();
    EXPECT_EQ(grid().focusedIndex(), 0); // taking the focus makes the first tile current
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Down);
    // Right then Down moves from 0 to 1 and then to 1 + columns, and Left lands on the first tile
    // of the second row. Return opens that tile without selecting it, and Space selects it.
    EXPECT_EQ(grid().focusedIndex(), 1 + columns);
    QTest::keyClick(&grid(), Qt::Key_Left);
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_EQ(viewed, std::vector<QString>{pathOf(columns)});
    EXPECT_TRUE(controller->selection().isEmpty());
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_EQ(controller->selection(), QStringList{pathOf(columns)});
}

TEST_F(GalleryPaneTest, ScrollAndFocusSurviveANotify)
{
    start();
    open(photoFolder(200));
    showPane(QSize(500, 400));
    QScrollBar* bar = grid().verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    grid().setFocus();
    // The first visible index may sit in a cut-off row, so one row further down plus one gives a
    // tile whose row is fully in view.
    const int middle = grid().visibleRange().first + grid().metrics().columns + 1; // a row fully in view
    click(middle);
    settleTaps();
    ASSERT_EQ(controller->selection(), QStringList{pathOf(middle)});
    controller->setSortMode(GallerySortMode::name); // no change: nothing
    // Toggling tile 3 changes the selection and notifies the pane. The scroll value, the current
    // tile and the focus must all stay as they were.
    controller->toggleSelect(controller->visible().at(3), true);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(grid().focusedIndex(), middle);
    EXPECT_TRUE(grid().hasFocus());
}

TEST_F(GalleryPaneTest, OnlyTilesInViewAskForThumbnails)
{
    start();
    open(photoFolder(400));
    showPane(QSize(500, 400));
    // The repaint is synchronous, so the tiles in view ask for thumbnails now. Asking happens in
    // paint, which the jump to the end below relies on.
    grid().viewport()->repaint();
    auto [first, last] = grid().visibleRange();
    const int inView = last - first;
    ASSERT_GT(inView, 0);
    // The view must hold far fewer than the 400 photos, so there are many pages to scroll through.
    ASSERT_LT(inView, 40);
    EXPECT_EQ(grid().thumbnailRequests(), inView);

    // Page by page: every tile that came into view asked once, no other.
    QScrollBar* bar = grid().verticalScrollBar();
    QSet<int> seen;
    for (int i = first; i < last; ++i)
        seen.insert(i);
    // Each index seen over eight painted pages goes into a set, so a tile asking twice, or a tile
    // asking without being painted, would make the counts differ.
    for (int page = 0; page < 8; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        grid().viewport()->repaint();
        const auto range = grid().visibleRange();
        for (int i = range.first; i < range.second; ++i)
            seen.insert(i);
    }
    EXPECT_EQ(grid().thumbnailRequests(), seen.size());
    // Flung past without a paint: nothing asked for the pages in between.
    bar->setValue(bar->maximum());
    grid().viewport()->repaint();
    // Only the last screen adds requests after the jump; pages skipped without a paint add none.
    EXPECT_EQ(grid().thumbnailRequests(), seen.size() + (grid().visibleRange().second - grid().visibleRange().first));
    // Pictures far behind the view are let go.
    EXPECT_LE(grid().heldThumbnails(), 5 * inView);
}

TEST_F(GalleryPaneTest, OnceTheViewIsInTheNextScreenDownIsMadeAhead)
{
    start();
    const QString dir = root.mkdir(QStringLiteral("shoot"));
    const QByteArray jpeg = solidJpeg(600, 400, 0x808080);
    for (int i = 0; i < 120; ++i)
        root.write(QStringLiteral("shoot/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), jpeg);
    open(dir);
    showPane(QSize(500, 400));
    grid().viewport()->repaint();
    // Waits for the grid to have nothing pending and the image service to be idle, so any work
    // ahead has also finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().pendingThumbnails() == 0 && service->idle(); }, 20000));
    const auto [first, last] = grid().visibleRange();
    const int page = last - first;
    ASSERT_GT(page, 0);
    // Two more screens below the view are needed: one made ahead and one that must stay untouched.
    ASSERT_LT(last + 2 * page, 120);

    // Tiles in view asked; the next screen was made and stored without being asked for.
    EXPECT_EQ(grid().thumbnailRequests(), page);
    // A stored xlarge thumbnail is the sign that a tile was made. The screen after the next one
    // must have none, so only one screen is made ahead.
    const DesktopThumbnails cache;
    auto stored = [&](int index) {
        return cache.read(ThumbnailSize::xlarge, *ThumbnailSource::of(pathOf(index))).has_value();
    };
    for (int i = last; i < last + page; ++i)
        EXPECT_TRUE(stored(i)) << i;
    for (int i = last + page; i < last + 2 * page; ++i)
        EXPECT_FALSE(stored(i)) << i;
}

TEST_F(GalleryPaneTest, NoFolderShowsTheLibraryWithFourRecentPlaces)
{
    QStringList places;
    // Six places are saved, and the chips show the four most recent, newest first: place6 down to
    // place3.
    for (int i = 1; i <= 6; ++i)
        places << root.mkdir(QStringLiteral("place%1").arg(i));
    await(store->saveLibraryPlaces(places));
    make();
    await(controller->init());
    showPane();
    ASSERT_EQ(pane->shows(), GalleryPane::Shows::library);
    EXPECT_EQ(label(pane, "emptyTitle")->text(), QStringLiteral("Your library"));
    EXPECT_EQ(label(pane, "emptyMessage")->text(),
              QStringLiteral("Open a shoot folder to browse, filter, and send photos into the Editor."));
    EXPECT_TRUE(label(pane, "recentPlacesHeader")->isVisible());
    QStringList chips;
    // Chips are named recentPlace_0, recentPlace_1 and so on; the loop stops at the first name
    // that is missing.
    for (int i = 0;; ++i) {
        auto* chip = pane->findChild<QPushButton*>(QStringLiteral("recentPlace_%1").arg(i));
        if (!chip)
            break;
        chips << chip->text();
    }
    EXPECT_EQ(chips, (QStringList{QStringLiteral("place6"), QStringLiteral("place5"), QStringLiteral("place4"),
                                  QStringLiteral("place3")}));

    // Chip 2 is place4, that is places[3]. Opening it moves it to the end of places, and the count
    // stays 6 because no duplicate is added.
    QTest::mouseClick(pane->findChild<QPushButton*>(QStringLiteral("recentPlace_2")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return controller->currentPath() == places[3] && !controller->busy(); }));
    EXPECT_EQ(controller->places().last(), places[3]);
    EXPECT_EQ(controller->places().size(), 6);
}

TEST_F(GalleryPaneTest, AnEmptyFolderSaysSoAndOffersGoingUp)
{
    start();
    open(root.mkdir(QStringLiteral("Trip")));
    showPane();
    ASSERT_EQ(pane->shows(), GalleryPane::Shows::emptyFolder);
    EXPECT_EQ(label(pane, "emptyTitle")->text(), QStringLiteral("No photos here"));
    // The folder name is wrapped in curly quotes, U+201C and U+201D.
    EXPECT_EQ(label(pane, "emptyMessage")->text(), QStringLiteral("\u201CTrip\u201D has no images or subfolders."));
    auto* primary = pane->findChild<QPushButton*>(QStringLiteral("emptyPrimary"));
    auto* up = pane->findChild<QPushButton*>(QStringLiteral("emptySecondary"));
    EXPECT_EQ(primary->text(), QStringLiteral("Open another folder"));
    ASSERT_TRUE(up->isVisible());
    EXPECT_EQ(up->text(), QStringLiteral("Go up"));
    QTest::mouseClick(up, Qt::LeftButton);
    // Go up opens the parent, the test root, which is not added to places.
    ASSERT_TRUE(runUntil([&] { return controller->currentPath() == QDir(root.path()).absolutePath() && !controller->busy(); }));
    EXPECT_FALSE(controller->places().contains(root.path()));

    // With an empty folder name a generic message is used.
    EXPECT_EQ(GalleryPane::emptyFolderMessage(QString()), QStringLiteral("This folder has nothing to show yet."));
}

TEST_F(GalleryPaneTest, ASpinnerShowsWhileLoading)
{
    make();
    showPane();
    // Before init has loaded the places, the pane shows the spinner.
    EXPECT_EQ(pane->shows(), GalleryPane::Shows::spinner); // places not loaded yet
    await(controller->init());
    EXPECT_EQ(pane->shows(), GalleryPane::Shows::library);
    const QString dir = photoFolder(2);
    // The gated lister holds the listing until the test resolves its gate, so the spinner can be
    // seen mid-load. Resolving it lets the open finish and the grid appear.
    controller->setFolderLister(gated.lister());
    controller->run(controller->openPath(dir, false), "Could not open folder");
    ASSERT_TRUE(runUntil([&] { return gated.calls.size() == 1; }));
    EXPECT_EQ(pane->shows(), GalleryPane::Shows::spinner);
    gated.calls[0].gate->resolve(true);
    ASSERT_TRUE(runUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(pane->shows(), GalleryPane::Shows::grid);
}

} // namespace
