// The library page's frame: layouts by width, the top bar's actions, the breadcrumbs, the
// sort and filter bar, the places sidebar and bar, and the error banner.

#include "features/library/breadcrumbs.h"
#include "features/library/compact_check_row.h"
#include "features/library/elided_label.h"
#include "features/library/error_banner.h"
#include "features/library/folder_tree_row.h"
#include "features/library/gallery_pane.h"
#include "features/library/library_chrome.h"
#include "features/library/places_bar.h"
#include "features/library/places_sidebar.h"
#include "features/library/sort_filter_bar.h"
#include "library_screen_fixture.h"
#include "platform/async/worker_pool.h"
#include "support/override_scope.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QToolButton>

#include <atomic>

using namespace quilra;
using namespace Qt::StringLiterals;
using quilra::test::await;
using quilra::test::runUntil;

namespace {

class LibraryScreenFrameTest : public quilra::test::LibraryScreenTest {};

} // namespace

TEST_F(LibraryScreenFrameTest, LayoutByWindowWidth)
{
    photo(u"Trip/a.jpg"_s);
    photo(u"Trip/b.jpg"_s);
    make();
    // The folder is remembered, so it becomes a place that the sidebar, the places bar and its
    // chip can list.
    open(root.file(u"Trip"_s), true);

    struct Case {
        int width;
        bool sidebar, placesBar, openChip;
        bool wideButtons, openFolderIcon, editIcon, help, status;
        int placesBarHeight;
    };
    // The widths are tried out of order, shrinking and then growing again, so each expectation
    // must depend only on the current width. The pairs pin the breakpoints: 900 has the sidebar
    // and 850 does not, 820 keeps the wide buttons and 800 swaps them for icons, and 720 keeps the
    // chip and status while 719 drops both and shows help.
    const Case cases[] = {
        // width  side   bar    chip   wide   folder edit   help   status
        {950, true, false, false, true, false, false, false, true, 0},
        {850, false, true, true, true, false, false, false, true, 56},
        {800, false, true, true, false, true, true, false, true, 56},
        {719, false, true, false, false, false, true, true, false, 48},
        {900, true, false, false, true, false, false, false, true, 0},
        {820, false, true, true, true, false, false, false, true, 56},
        {720, false, true, true, false, true, true, false, true, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        show(c.width);
        EXPECT_EQ(shown(u"placesSidebar"_s), c.sidebar);
        EXPECT_EQ(shown(u"sidebarRule"_s), c.sidebar);
        EXPECT_EQ(shown(u"placesBar"_s), c.placesBar);
        EXPECT_EQ(shown(u"placesBarRule"_s), c.placesBar);
        EXPECT_EQ(shown(u"placesOpenFolderChip"_s), c.openChip);
        EXPECT_EQ(shown(u"libraryOpenFolderButton"_s), c.wideButtons);
        EXPECT_EQ(shown(u"libraryEditButton"_s), c.wideButtons);
        EXPECT_EQ(shown(u"libraryOpenFolderIconButton"_s), c.openFolderIcon);
        EXPECT_EQ(shown(u"libraryEditIconButton"_s), c.editIcon);
        EXPECT_EQ(shown(u"libraryHelpButton"_s), c.help);
        EXPECT_EQ(shown(u"libraryStatus"_s), c.status);
        EXPECT_TRUE(shown(u"libraryBackButton"_s));
        EXPECT_TRUE(shown(u"libraryRefreshButton"_s));
        EXPECT_TRUE(shown(u"breadcrumbs"_s));
        EXPECT_TRUE(shown(u"sortFilterBar"_s));
        ASSERT_NE(screen->findChild<GalleryPane*>(), nullptr);
        EXPECT_TRUE(screen->findChild<GalleryPane*>()->isVisibleTo(screen.get()));
        // The bar's height is checked only where the bar is shown: 56 normally and 48 at the
        // narrowest width.
        if (c.placesBar)
            EXPECT_EQ(find(u"placesBar"_s)->height(), c.placesBarHeight);
        if (c.sidebar)
            EXPECT_EQ(find(u"placesSidebar"_s)->width(), PlacesSidebar::sidebarWidth);
    }
}

TEST_F(LibraryScreenFrameTest, WithoutAFolderTheTitleShowsTheStatusAndNoBars)
{
    LibraryController& c = make();
    show(950);
    // Before init has run, the title reads Library.
    EXPECT_EQ(find<ElidedLabel>(u"libraryTitle"_s)->text(), u"Library"_s);
    await(c.init());
    // After init, with a fresh prefs file and so no saved places, the title prompts for a folder,
    // the note replaces the place list, and every action that needs a folder is disabled.
    EXPECT_TRUE(shown(u"libraryTitle"_s));
    EXPECT_FALSE(shown(u"breadcrumbs"_s));
    EXPECT_FALSE(shown(u"sortFilterBar"_s));
    EXPECT_FALSE(shown(u"libraryStatus"_s));
    EXPECT_FALSE(shown(u"libraryErrorBanner"_s));
    EXPECT_TRUE(shown(u"noPlacesNote"_s));
    EXPECT_EQ(find<ElidedLabel>(u"libraryTitle"_s)->text(), u"Open a folder to browse"_s);
    EXPECT_FALSE(find(u"libraryBackButton"_s)->isEnabled());
    EXPECT_FALSE(find(u"libraryRefreshButton"_s)->isEnabled());
    EXPECT_FALSE(find(u"libraryEditButton"_s)->isEnabled());
}

TEST_F(LibraryScreenFrameTest, ShownCrumbsAreTheLastFourWithBaseNames)
{
    struct Case {
        QStringList crumbs;
        QStringList labels;
    };
    // Seven crumbs keep only the last four, labelled with base names. The root keeps "/" as its
    // label, and an empty list stays empty.
    const Case cases[] = {
        {{u"/"_s, u"/Users"_s, u"/Users/a"_s, u"/Users/a/b"_s, u"/Users/a/b/c"_s, u"/Users/a/b/c/d"_s,
          u"/Users/a/b/c/d/e"_s},
         {u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {{u"/"_s, u"/Trip"_s}, {u"/"_s, u"Trip"_s}},
        {{u"/"_s}, {u"/"_s}},
        {{u"/"_s, u"/a"_s, u"/a/b"_s, u"/a/b/c"_s}, {u"/"_s, u"a"_s, u"b"_s, u"c"_s}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QStringList labels;
        QStringList paths;
        for (const Breadcrumbs::Crumb& crumb : Breadcrumbs::shown(c.crumbs)) {
            labels << crumb.label;
            paths << crumb.path;
        }
        EXPECT_EQ(labels, c.labels) << qPrintable(c.crumbs.join(u' '));
        // The paths are the tail of the input that has as many items as there are labels, so each
        // shown crumb keeps its full path. For seven crumbs, mid(7 - 4) gives the last four.
        EXPECT_EQ(paths, c.crumbs.mid(c.crumbs.size() - c.labels.size()));
    }
}

TEST_F(LibraryScreenFrameTest, DeepFolderCrumbsEmphasiseTheLastAndOpenTheirFolder)
{
    // The temporary root adds its own ancestors above a, so the crumbs are cut to b, c, d and e.
    const QString deep = root.mkdir(u"a/b/c/d/e"_s);
    make();
    open(deep);
    show(950);
    const QString labels[] = {u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    for (int i = 0; i < 4; ++i) {
        auto* crumb = find<QAbstractButton>(u"crumb%1"_s.arg(i));
        EXPECT_EQ(crumb->text(), labels[i]);
        EXPECT_TRUE(crumb->isVisibleTo(screen.get()));
        // Only the last crumb, the current folder, is bold.
        EXPECT_EQ(crumb->font().weight(), i == 3 ? QFont::DemiBold : QFont::Normal) << i;
        if (i > 0)
            EXPECT_TRUE(shown(u"crumbSeparator%1"_s.arg(i)));
    }
    // Clicking "c" opens a/b/c. Afterwards "c" is the last of the four crumbs and takes the bold
    // weight.
    click(find(u"crumb1"_s));
    ASSERT_TRUE(runUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(controller->currentPath(), root.file(u"a/b/c"_s));
    EXPECT_EQ(find<QAbstractButton>(u"crumb3"_s)->text(), u"c"_s);
    EXPECT_EQ(find<QAbstractButton>(u"crumb3"_s)->font().weight(), QFont::DemiBold);
}

TEST_F(LibraryScreenFrameTest, EditButtonsNameTheSelectionAndNeedVisiblePhotos)
{
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        photo(u"Trip/"_s + QString::fromLatin1(name));
    root.mkdir(u"Trip/sub/inner"_s);
    LibraryController& c = make();
    open(root.file(u"Trip"_s));

    struct Case {
        int width;
        int selected;
        QString text;
    };
    const Case cases[] = {
        {950, 3, u"Open 3 in Editor"_s}, {950, 0, u"Open folder in Editor"_s},
        {800, 3, u"Open 3 in Editor"_s}, {800, 0, u"Open folder in Editor"_s},
        {700, 1, u"Open 1 in Editor"_s}, {700, 0, u"Open in Editor"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        SCOPED_TRACE(k.selected);
        // An additive toggle of a selected entry removes it, so this loop clears whatever the
        // previous case selected.
        for (const GalleryEntry& e : c.visible())
            if (c.selection().contains(e.path))
                c.toggleSelect(e, true);
        for (int i = 0; i < k.selected; ++i)
            c.toggleSelect(c.visible()[i], true);
        show(k.width);
        // 820 is where the labelled button gives way to the icon button, the same breakpoint as in
        // the layout cases. The icon shows its text only as tooltip and accessible name.
        if (k.width >= 820) {
            auto* edit = find<QPushButton>(u"libraryEditButton"_s);
            EXPECT_EQ(edit->text(), k.text);
            EXPECT_TRUE(edit->isEnabled());
        } else {
            auto* edit = find<QToolButton>(u"libraryEditIconButton"_s);
            EXPECT_EQ(edit->toolTip(), k.text);
            EXPECT_EQ(edit->accessibleName(), k.text);
            EXPECT_TRUE(edit->isEnabled());
        }
    }

    // The last case leaves the width at 700 with nothing selected, so the editor is asked for with
    // no preferred path.
    click(find(u"libraryEditIconButton"_s));
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0], std::nullopt);

    // Trip/sub holds only a subfolder and no photos, so both edit buttons are disabled at every
    // width.
    open(root.file(u"Trip/sub"_s));
    for (int width : {950, 800, 700}) {
        show(width);
        EXPECT_FALSE(find(u"libraryEditButton"_s)->isEnabled()) << width;
        EXPECT_FALSE(find(u"libraryEditIconButton"_s)->isEnabled()) << width;
    }
}

TEST_F(LibraryScreenFrameTest, ResetShowsWhileFilterOrOrderDifferAndRestoresBoth)
{
    photo(u"Trip/a.jpg"_s);
    photo(u"Trip/b.png"_s);
    LibraryController& c = make();
    open(root.file(u"Trip"_s));
    show(950);
    // With the default filter (all) and order (name), the reset button stays hidden.
    EXPECT_FALSE(shown(u"resetSortFilterButton"_s));

    struct Case {
        const char* what;
        std::optional<GalleryFileFilter> filter;
        std::optional<GallerySortMode> sort;
    };
    const Case cases[] = {
        {"filter", GalleryFileFilter::jpeg, std::nullopt},
        {"order", std::nullopt, GallerySortMode::place},
        {"both", GalleryFileFilter::png, GallerySortMode::date},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from the defaults that the previous reset restored.
        if (k.filter)
            c.setFileFilter(*k.filter);
        if (k.sort)
            c.setSortMode(*k.sort);
        EXPECT_TRUE(shown(u"resetSortFilterButton"_s));
        click(find(u"resetSortFilterButton"_s));
        EXPECT_EQ(c.fileFilter(), GalleryFileFilter::all);
        EXPECT_EQ(c.sortMode(), GallerySortMode::name);
        EXPECT_FALSE(shown(u"resetSortFilterButton"_s));
        EXPECT_EQ(find<QAbstractButton>(u"typeMenuButton"_s)->text(), u"Type: All types"_s);
        EXPECT_EQ(find<QAbstractButton>(u"sortMenuButton"_s)->text(), u"Sort: Name"_s);
    }
}

// The menu offers only the types found in the folder: JPEG for a.jpg and c.JPG in either case, RAW
// for b.NEF, and no PNG.
TEST_F(LibraryScreenFrameTest, TypeMenuOfJpegAndRawOffersThoseTypes)
{
    photo(u"Trip/a.jpg"_s);
    photo(u"Trip/b.NEF"_s);
    photo(u"Trip/c.JPG"_s);
    LibraryController& c = make();
    open(root.file(u"Trip"_s));
    show(950);
    auto* bar = find<GallerySortFilterBar>(u"sortFilterBar"_s);

    click(find(u"typeMenuButton"_s));
    ASSERT_TRUE(bar->typeMenu()->isVisible());
    QStringList texts;
    for (CompactCheckRow* row : bar->typeRows()) {
        texts << row->text();
        EXPECT_EQ(row->height(), CompactCheckRow::rowHeight);
        EXPECT_EQ(row->isCurrent(), row->text() == u"All types"_s);
    }
    EXPECT_EQ(texts, (QStringList{u"All types"_s, u"JPEG"_s, u"RAW"_s}));

    // Row 2 is RAW. Choosing it closes the menu and changes the filter and the button text, while
    // the tooltip keeps its fixed wording.
    click(bar->typeRows().at(2));
    EXPECT_FALSE(bar->typeMenu()->isVisible());
    EXPECT_EQ(c.fileFilter(), GalleryFileFilter::raw);
    EXPECT_EQ(find<QAbstractButton>(u"typeMenuButton"_s)->text(), u"Type: RAW"_s);
    EXPECT_EQ(find<QAbstractButton>(u"typeMenuButton"_s)->toolTip(), u"Filter by file type"_s);

    // An open menu stays open through a notify and follows the state.
    click(find(u"sortMenuButton"_s));
    ASSERT_TRUE(bar->sortMenu()->isVisible());
    QStringList sorts;
    for (CompactCheckRow* row : bar->sortRows())
        sorts << row->text();
    EXPECT_EQ(sorts, (QStringList{u"Name"_s, u"Date (newest first)"_s, u"Place"_s}));
    // The sort is changed from the controller while the menu is open. The menu must stay open and
    // move its current row to Date.
    c.setSortMode(GallerySortMode::date);
    EXPECT_TRUE(bar->sortMenu()->isVisible());
    EXPECT_TRUE(bar->sortRows().at(1)->isCurrent());
    EXPECT_FALSE(bar->sortRows().at(0)->isCurrent());
    // This test never answers the fixture's EXIF reads, so the spinner is expected to stay visible
    // after switching to date order.
    EXPECT_TRUE(shown(u"exifSpinner"_s));
    EXPECT_EQ(find<QAbstractButton>(u"sortMenuButton"_s)->text(), u"Sort: Date"_s);

    // The keyboard walks the rows and Enter chooses one.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
        // Keys go to the focused row when it lies inside the menu, otherwise to the menu itself.
        // Three Downs and Return are expected to end on Place.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && bar->sortMenu()->isAncestorOf(focus) ? focus : bar->sortMenu(), key);
    }
    EXPECT_FALSE(bar->sortMenu()->isVisible());
    EXPECT_EQ(c.sortMode(), GallerySortMode::place);
}

TEST_F(LibraryScreenFrameTest, ExpanderFollowsTheKnownSubfolders)
{
    const QString empty = root.mkdir(u"empty"_s);
    const QString one = root.mkdir(u"one"_s);
    root.mkdir(u"one/x"_s);
    const QString two = root.mkdir(u"two"_s);
    root.mkdir(u"two/y"_s);
    // The places are saved before the controller exists, so init loads them.
    await(store->saveLibraryPlaces({empty, one, two}));
    LibraryController& c = make();
    await(c.init());
    show(950);
    auto* sidebar = find<PlacesSidebar>(u"placesSidebar"_s);

    using E = FolderTreeNode::Expander;
    struct Row {
        QString path;
        int depth;
        E expander;
    };
    const auto expect = [&](const char* step, std::initializer_list<Row> rows) {
        SCOPED_TRACE(step);
        const QList<FolderTreeNode*> shownRows = sidebar->rows();
        ASSERT_EQ(shownRows.size(), qsizetype(rows.size()));
        qsizetype i = 0;
        for (const Row& r : rows) {
            FolderTreeNode* node = shownRows[i++];
            EXPECT_EQ(node->path(), r.path);
            EXPECT_EQ(node->depth(), r.depth);
            EXPECT_EQ(node->isPlace(), r.depth == 0);
            EXPECT_EQ(node->expander(), r.expander) << qPrintable(r.path);
            // The indent grows by 14 per depth level from a base of 4; a depth 1 row has a left
            // margin of 18.
            EXPECT_EQ(node->layout()->contentsMargins().left(), 4 + 14 * r.depth);
            auto* expander = node->findChild<QToolButton*>(u"treeExpander"_s);
            EXPECT_EQ(expander->isVisibleTo(node), r.expander != E::none);
            if (r.expander != E::none)
                EXPECT_EQ(expander->toolTip(), r.expander == E::collapsed ? u"Expand"_s : u"Collapse"_s);
            EXPECT_EQ(node->findChild<QToolButton*>(u"removePlaceButton"_s)->isVisibleTo(node), r.depth == 0);
            EXPECT_EQ(node->isOpenFolderIcon(), r.expander == E::expanded || r.expander == E::loading);
        }
    };

    // Not listed yet: a chevron even for the folder without subfolders.
    expect("unlisted", {{two, 0, E::collapsed}, {one, 0, E::collapsed}, {empty, 0, E::collapsed}});
    // This lists the empty folder without expanding it. Once the folder is known to have no
    // subfolders, its chevron disappears.
    await(c.ensureTreeChildren(empty));
    expect("listed empty", {{two, 0, E::collapsed}, {one, 0, E::collapsed}, {empty, 0, E::none}});
    await(c.toggleTreeExpanded(one));
    expect("expanded", {{two, 0, E::collapsed}, {one, 0, E::expanded}, {root.file(u"one/x"_s), 1, E::collapsed},
                        {empty, 0, E::none}});
    // Every worker busy: the listing of "two" waits, so its row shows the hourglass.
    QSemaphore hold;
    // Each worker blocks on the semaphore and counts itself, so the whole pool can be seen to be
    // occupied.
    std::atomic<int> holding{0};
    // All threads of the pool are taken, so no listing can start until they are released.
    const int workers = workerPool().maxThreadCount();
    for (int i = 0; i < workers; ++i)
        workerPool().start([&] {
            ++holding;
            hold.acquire();
        });
    // The test waits until every worker is blocked; otherwise the listing of "two" might still run
    // at once.
    ASSERT_TRUE(runUntil([&] { return holding == workers; }));
    // The task is kept and not awaited, so the expansion is still waiting on its listing when the
    // rows are checked.
    QCoro::Task<> loading = c.toggleTreeExpanded(two);
    expect("loading", {{two, 0, E::loading}, {one, 0, E::expanded}, {root.file(u"one/x"_s), 1, E::collapsed},
                       {empty, 0, E::none}});
    // Releasing every held worker lets the pending listing run, so the awaited task can finish.
    hold.release(workers);
    await(std::move(loading));
    // Collapsing "one" removes its child row x, while "two" stays expanded and shows y.
    await(c.toggleTreeExpanded(one));
    expect("collapsed again", {{two, 0, E::expanded}, {root.file(u"two/y"_s), 1, E::collapsed}, {one, 0, E::collapsed},
                               {empty, 0, E::none}});
}

TEST_F(LibraryScreenFrameTest, CurrentFolderRowIsMarkedAndRowsSurviveNotifies)
{
    QStringList places;
    // Twelve places in a 360 pixel window make the sidebar scroll.
    for (int i = 0; i < 12; ++i)
        places << root.mkdir(u"place%1"_s.arg(i));
    photo(u"place3/a.jpg"_s);
    await(store->saveLibraryPlaces(places));
    LibraryController& c = make();
    await(c.init());
    open(places[3]);
    show(950, 360);
    auto* sidebar = find<PlacesSidebar>(u"placesSidebar"_s);
    const QList<FolderTreeNode*> before = sidebar->rows();
    for (FolderTreeNode* row : before)
        EXPECT_EQ(row->isCurrent(), row->path() == places[3]) << qPrintable(row->path());

    QScrollBar* scroll = sidebar->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    // The sidebar is scrolled to the bottom, then a selection change makes the controller notify.
    // The rows must be the same objects and the scroll position must be kept, so a notify may not
    // rebuild the tree.
    scroll->setValue(scroll->maximum());
    c.toggleSelect(c.visible().at(0), false);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(sidebar->rows(), before);
}

TEST_F(LibraryScreenFrameTest, FailingRefreshKeepsTheListingAndShowsTheBanner)
{
    photo(u"Trip/a.jpg"_s);
    photo(u"Trip/b.jpg"_s);
    LibraryController& c = make();
    // The gated lister makes every listing wait until the test opens or fails its gate.
    c.setFolderLister(gated.lister());
    const QString trip = root.file(u"Trip"_s);
    QCoro::Task<> first = c.openPath(trip, false);
    // The lister is called before the open's first suspension, so its call is already recorded
    // here.
    ASSERT_EQ(gated.calls.size(), 1u);
    gated.calls[0].gate->resolve(true);
    await(std::move(first));
    show(950);
    EXPECT_FALSE(shown(u"libraryErrorBanner"_s));

    // A refresh lists the folder again. While that gate is closed, the status shows the loading
    // text.
    click(find(u"libraryRefreshButton"_s));
    ASSERT_EQ(gated.calls.size(), 2u);
    EXPECT_EQ(find<ElidedLabel>(u"libraryStatus"_s)->text(), u"Loading…"_s);
    // awaitPending turns the failure into a runtime_error carrying "disk gone", and the banner
    // shows it behind a fixed prefix.
    gated.calls[1].gate->fail(u"disk gone"_s);
    ASSERT_TRUE(runUntil([&] { return !c.busy(); }));

    EXPECT_TRUE(shown(u"libraryErrorBanner"_s));
    EXPECT_EQ(find<ErrorBanner>(u"libraryErrorBanner"_s)->text(), u"Could not open folder: disk gone"_s);
    EXPECT_FALSE(shown(u"libraryAllowAccessButton"_s));
    // The earlier listing is kept: the two photos, the crumbs and the counts in the status all
    // remain.
    EXPECT_EQ(c.visible().size(), 2);
    EXPECT_TRUE(shown(u"breadcrumbs"_s));
    EXPECT_TRUE(shown(u"sortFilterBar"_s));
    EXPECT_EQ(find<QAbstractButton>(u"crumb3"_s)->text(), u"Trip"_s);
    EXPECT_EQ(find<ElidedLabel>(u"libraryStatus"_s)->text(), u"0 folders · 2 photos"_s);
}

TEST_F(LibraryScreenFrameTest, TheOpenFolderReopensFromChipRowAndLastCrumb)
{
    photo(u"Trip/a.jpg"_s);
    const QString trip = root.file(u"Trip"_s);
    LibraryController& c = make();
    // The open is remembered, so Trip is the only place. The gated lister is installed afterwards,
    // so that first open is not gated and every reopen below is a new recorded call.
    open(trip, true);
    c.setFolderLister(gated.lister());

    struct Case {
        const char* what;
        int width;
        std::function<QWidget*()> target;
    };
    const Case cases[] = {
        {"chip", 850, [&] { return static_cast<QWidget*>(find<PlacesBar>(u"placesBar"_s)->chips().at(0)); }},
        {"tree row", 950, [&] { return static_cast<QWidget*>(find<PlacesSidebar>(u"placesSidebar"_s)->rows().at(0)); }},
        {"last crumb", 950, [&] { return find(u"crumb3"_s); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        show(k.width);
        const size_t before = gated.calls.size();
        // Each target must cause exactly one new listing, and that listing must be of Trip.
        click(k.target());
        ASSERT_EQ(gated.calls.size(), before + 1);
        EXPECT_EQ(gated.calls.back().path, trip);
        gated.calls.back().gate->resolve(true);
        ASSERT_TRUE(runUntil([&] { return !c.busy(); }));
        EXPECT_EQ(c.currentPath(), trip);
        // Reopening through a place must not add Trip to the places a second time.
        EXPECT_EQ(c.places(), QStringList{trip});
    }
    show(850);
    EXPECT_TRUE(find<PlacesBar>(u"placesBar"_s)->chips().at(0)->isChecked());
}

TEST_F(LibraryScreenFrameTest, OpenFolderActionsPickAPlaceAndOnlyTheBarButtonsWaitForBusy)
{
    quilra::test::ChosenFolder chooser;
    chooser.answer = root.mkdir(u"chosen"_s);
    // The scope installs the fake chooser for the duration of this test, so the open actions get a
    // prepared answer.
    const quilra::test::OverrideScope installedChooser{&FileChooser::setOverride, &chooser};
    LibraryController& c = make();
    c.setFolderLister(gated.lister());

    struct Case {
        const char* name;
        int width;
        bool waitsForBusy;
    };
    const Case cases[] = {
        {"libraryOpenFolderButton", 950, true},
        {"libraryOpenFolderIconButton", 800, true},
        {"sidebarOpenFolder", 950, false},
        {"placesOpenFolderChip", 850, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        show(k.width);
        const int asked = chooser.asked;
        QWidget* button = find(QString::fromLatin1(k.name));
        click(button);
        // The chooser runs first, and then the gated listing keeps the controller busy until the
        // test opens the gate.
        ASSERT_TRUE(runUntil([&] { return c.busy(); }));
        EXPECT_EQ(chooser.asked, asked + 1);
        // Only the top bar's open buttons are disabled while busy. The sidebar action and the chip
        // stay clickable.
        EXPECT_EQ(button->isEnabled(), !k.waitsForBusy);
        gated.calls.back().gate->resolve(true);
        ASSERT_TRUE(runUntil([&] { return !c.busy(); }));
        EXPECT_TRUE(button->isEnabled());
        // The same folder is chosen four times, yet the places list holds it only once.
        EXPECT_EQ(c.places(), QStringList{*chooser.answer});
    }

    show(950);
    EXPECT_FALSE(shown(u"noPlacesNote"_s));
    auto* sidebar = find<PlacesSidebar>(u"placesSidebar"_s);
    ASSERT_EQ(sidebar->rows().size(), 1);
    // Removing the last place empties the sidebar and brings the note back.
    click(sidebar->rows().at(0)->findChild<QToolButton*>(u"removePlaceButton"_s));
    // The controller notifies once the place is saved as removed.
    ASSERT_TRUE(runUntil([&] { return sidebar->rows().isEmpty(); }));
    EXPECT_TRUE(c.places().isEmpty());
    EXPECT_TRUE(shown(u"noPlacesNote"_s));
}
