/*
 * Exercises LibraryController through the shared fixture, using make() to build it, open() and
 * await() to drive it, a temp root for folders and the settings store for what is saved. The tests
 * cover the places list and its persistence, startup pruning, and one-level folder listing with
 * its status line and file filters. They also cover cleaned breadcrumb paths, the cached folder
 * tree, the folder chooser, and how listing failures are classified and shown. Some tests swap in
 * a custom folder lister to control paths that do not exist on disk, to raise errors, or to hold
 * listings until they are released.
 */
#include "library_test_fixture.h"

#include "platform/fs/dir_list.h"
#include "support/override_scope.h"

#include <QFileInfo>

#include <filesystem>

using namespace quilra;
using quilra::test::await;

namespace {

// The status shown while no folder is open; several tests compare against it.
const QString openAFolder = QStringLiteral("Open a folder to browse");

// Returns the first entry in images() with this name. A miss records a non-fatal failure and
// returns a default entry, so the test can go on.
GalleryEntry entryFor(const LibraryController& c, const QString& name)
{
    for (const GalleryEntry& e : c.images()) {
        if (e.name == name)
            return e;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
}

// A lister that makes up an empty listing for any path.
QCoro::Task<std::optional<LibraryListing>> emptyListing(QString)
{
    // Passed to setFolderLister, so paths like "/a/b" that do not exist still open, with no
    // folders or photos.
    co_return LibraryListing{};
}

} // namespace

using LibraryPlaces = quilra::test::LibraryControllerTest;

// Opening 13 folders as places keeps only the last 12 (place1 to place12). Reopening a kept place
// moves it to the end instead of adding it again. The store holds the same list, and the last path
// follows every open.
TEST_F(LibraryPlaces, KeepsTwelveNewestLastWithoutDuplicates)
{
    LibraryController& c = make();
    QStringList folders;
    for (int i = 0; i < 13; ++i)
        folders << root.mkdir(QStringLiteral("place%1").arg(i));
    for (const QString& f : folders)
        open(f, true);
    EXPECT_EQ(c.places(), folders.mid(1));

    // place4 moves from fourth in the list to last; the count stays at 12.
    open(folders[4], true);
    QStringList expected = folders.mid(1);
    expected.removeAll(folders[4]);
    expected << folders[4];
    EXPECT_EQ(c.places(), expected);
    EXPECT_EQ(store->libraryPlaces(), expected);
    EXPECT_EQ(store->libraryLastPath(), folders[4]);

    // place0 was dropped earlier, and opening it without the place flag does not bring it back,
    // although it still becomes the last path.
    open(folders[0], false); // not as a place
    EXPECT_EQ(c.places(), expected);
    EXPECT_EQ(store->libraryLastPath(), folders[0]);
}

// Startup drops places whose folders are gone and writes the settings file only when that changes
// the list. It also reopens the saved last folder, unless that folder is gone too.
TEST_F(LibraryPlaces, StartUpPrunesVanishedFoldersAndSavesOnlyAChange)
{
    const QString kept1 = root.mkdir(QStringLiteral("kept1"));
    const QString kept2 = root.mkdir(QStringLiteral("kept2"));
    const QString gone = root.file(QStringLiteral("gone"));

    // Nothing vanished: the file is not written again.
    await(store->saveLibraryPlaces({kept1, kept2}));
    // Deleting the file after the save lets the test see whether init() writes it again.
    ASSERT_TRUE(QFile::remove(prefsFile()));
    await(make().init());
    EXPECT_TRUE(controller->placesLoaded());
    EXPECT_EQ(controller->places(), (QStringList{kept1, kept2}));
    // The file is still absent, so init() saved nothing when no place had vanished.
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
    EXPECT_EQ(controller->status(), openAFolder);
    EXPECT_FALSE(controller->currentPath());

    // "gone" is a path inside the temp root that was never created, so it counts as a vanished
    // place.
    await(store->saveLibraryPlaces({kept1, gone, kept2}));
    await(store->saveLibraryLastPath(kept2));
    await(make().init());
    EXPECT_EQ(controller->places(), (QStringList{kept1, kept2}));
    // Loading the store again after resetHandle() checks the pruned list on disk, not only the
    // copy in memory.
    SettingsStore::resetHandle();
    const SettingsStore reread = await(SettingsStore::load());
    EXPECT_EQ(reread.libraryPlaces(), (QStringList{kept1, kept2}));
    // The last folder reopens, not as a new place.
    EXPECT_EQ(controller->currentPath(), kept2);
    // A count status here means kept2 was really listed; it is an empty folder.
    EXPECT_EQ(controller->status(), QStringLiteral("0 folders · 0 photos"));

    // When the saved last folder does not exist, nothing opens and the status falls back to the
    // prompt.
    await(store->saveLibraryLastPath(gone));
    await(make().init());
    EXPECT_FALSE(controller->currentPath());
    EXPECT_EQ(controller->status(), openAFolder);
}

// Removing a place also drops its cached tree children and its expanded state, in both the
// controller and the store.
TEST_F(LibraryPlaces, RemovingAPlaceForgetsItsTreeNode)
{
    LibraryController& c = make();
    const QString place = root.mkdir(QStringLiteral("trip"));
    root.mkdir(QStringLiteral("trip/day1"));
    open(place, true);
    // Opening a folder as a place lists it into the tree and expands it.
    ASSERT_TRUE(c.treeChildren().contains(place));
    ASSERT_TRUE(c.expanded().contains(place));
    await(c.removePlace(place));
    EXPECT_TRUE(c.places().isEmpty());
    EXPECT_TRUE(store->libraryPlaces().isEmpty());
    EXPECT_FALSE(c.treeChildren().contains(place));
    EXPECT_FALSE(c.expanded().contains(place));
}

using LibraryListingTest = quilra::test::LibraryControllerTest;

// A listing covers one level only. It leaves out hidden files and folders, files that are not
// photos, a link to a folder and a link to a photo. A trailing slash on the opened path is dropped
// from currentPath.
TEST_F(LibraryListingTest, ListsOneLevelWithoutHiddenEntriesOrLinks)
{
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("shoot"));
    photo(QStringLiteral("shoot/.hidden.jpg"));
    root.mkdir(QStringLiteral("shoot/.cache"));
    photo(QStringLiteral("shoot/notes.txt"));
    root.mkdir(QStringLiteral("elsewhere/sub"));
    const QString outside = photo(QStringLiteral("elsewhere/outside.jpg"));
    namespace fs = std::filesystem;
    // Both links point outside the folder, one at a directory and one at a photo; neither may show
    // up in the listing.
    fs::create_directory_symlink(QFile::encodeName(root.file(QStringLiteral("elsewhere"))).toStdString(),
                                 QFile::encodeName(folder + QStringLiteral("/linked")).toStdString());
    fs::create_symlink(QFile::encodeName(outside).toStdString(),
                       QFile::encodeName(folder + QStringLiteral("/linked.jpg")).toStdString());

    open(folder + QStringLiteral("/"));
    EXPECT_EQ(c.currentPath(), folder);
    EXPECT_TRUE(c.folders().isEmpty());
    EXPECT_TRUE(c.images().isEmpty());
    EXPECT_EQ(c.status(), QStringLiteral("0 folders · 0 photos"));

    // deep.jpg sits inside subfolder b, so it adds a folder, not a photo. IMG_1.JPG checks that an
    // upper-case extension is still recognised.
    photo(QStringLiteral("shoot/b/deep.jpg"));
    root.mkdir(QStringLiteral("shoot/A"));
    const QString shot = photo(QStringLiteral("shoot/IMG_1.JPG"));
    await(c.refresh());
    EXPECT_EQ(namesOf(c.folders()), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    ASSERT_EQ(namesOf(c.images()), QStringList{QStringLiteral("IMG_1.JPG")});
    EXPECT_EQ(c.images()[0].path, shot);
    // The entry keeps the file's modification time in milliseconds since the epoch.
    EXPECT_EQ(c.images()[0].modifiedMs, QFileInfo(shot).lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(c.images()[0].kind, GalleryEntryKind::image);
    EXPECT_EQ(c.status(), QStringLiteral("2 folders · 1 photo"));
    // A refresh also updates the tree's cached children for this folder, with the same folders.
    EXPECT_EQ(c.treeChildren().value(folder), c.folders());
    EXPECT_FALSE(c.busy());
    EXPECT_FALSE(c.error());
}

// With a filter set, the status reads "N of M photos": 3 photos in all, 1 of them .jpg and 2 .png.
// availableFilters() offers "all" plus each type present.
TEST_F(LibraryListingTest, StatusCountsTheFilteredPhotos)
{
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("mixed"));
    root.mkdir(QStringLiteral("mixed/sub"));
    photo(QStringLiteral("mixed/a.png"));
    photo(QStringLiteral("mixed/b.png"));
    photo(QStringLiteral("mixed/c.jpg"));
    open(folder);
    EXPECT_EQ(c.status(), QStringLiteral("1 folder · 3 photos"));
    c.setFileFilter(GalleryFileFilter::jpeg);
    EXPECT_EQ(c.status(), QStringLiteral("1 folder · 1 of 3 photos"));
    c.setFileFilter(GalleryFileFilter::png);
    EXPECT_EQ(c.status(), QStringLiteral("1 folder · 2 of 3 photos"));
    EXPECT_EQ(c.availableFilters(), (QList<GalleryFileFilter>{GalleryFileFilter::all, GalleryFileFilter::jpeg,
                                                               GalleryFileFilter::png}));
}

TEST_F(LibraryListingTest, RefreshKeepsAFilterWhoseTypeIsStillThereAndClearsTheSelection)
{
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("f"));
    const QString jpg = photo(QStringLiteral("f/a.jpg"));
    photo(QStringLiteral("f/b.jpg"));
    photo(QStringLiteral("f/c.png"));
    open(folder);
    c.setFileFilter(GalleryFileFilter::jpeg);
    c.selectOnly(entryFor(c, QStringLiteral("a.jpg")));
    await(c.refresh());
    EXPECT_EQ(c.fileFilter(), GalleryFileFilter::jpeg);
    EXPECT_TRUE(c.selection().isEmpty());

    ASSERT_TRUE(QFile::remove(jpg));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/b.jpg")));
    await(c.refresh());
    EXPECT_EQ(c.fileFilter(), GalleryFileFilter::all);
    EXPECT_EQ(namesOf(c.visible()), QStringList{QStringLiteral("c.png")});
}

// Refreshing a folder that was deleted meanwhile shows "Folder not found" and an empty status. The
// old images, the current path and busy() == false are all kept.
TEST_F(LibraryListingTest, AFolderDeletedMeanwhileLeavesTheOldListing)
{
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("gone"));
    photo(QStringLiteral("gone/a.jpg"));
    open(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    await(c.refresh());
    EXPECT_EQ(c.error(), QStringLiteral("Folder not found"));
    EXPECT_FALSE(c.status());
    EXPECT_EQ(namesOf(c.images()), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(c.currentPath(), folder);
    EXPECT_FALSE(c.busy());
}

// With no folder open there are no crumbs and no way up. Each case opens a path through
// emptyListing and checks the cleaned result. A trailing slash is dropped, and "/a/./c/../b"
// resolves to "/a/b" with crumbs "/", "/a", "/a/b". Root has no parent. goUp() from "/a/b" lands
// on "/a" and adds no place.
TEST_F(LibraryListingTest, BreadcrumbsAndGoingUpUseCleanedPaths)
{
    LibraryController& c = make();
    EXPECT_TRUE(c.breadcrumbs().isEmpty());
    EXPECT_FALSE(c.canGoUp());
    c.setFolderLister(&emptyListing);
    struct Case {
        const char* path;
        QStringList crumbs;
        bool canGoUp;
    };
    const Case cases[] = {
        {"/", {QStringLiteral("/")}, false},
        {"/a", {QStringLiteral("/"), QStringLiteral("/a")}, true},
        {"/a/b/", {QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b")}, true},
        {"/a/./c/../b", {QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b")}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        open(QString::fromUtf8(k.path));
        EXPECT_EQ(c.currentPath(), k.crumbs.last());
        EXPECT_EQ(c.breadcrumbs(), k.crumbs);
        EXPECT_EQ(c.canGoUp(), k.canGoUp);
    }
    await(c.goUp());
    EXPECT_EQ(c.currentPath(), QStringLiteral("/a"));
    EXPECT_EQ(c.places(), QStringList{});
}

// Opening a folder expands every tree node from the enclosing place down to it. "/t/P2/x" starts
// with the text "/t/P" but is not inside it, so it has no enclosing place and only the folder
// itself is expanded.
TEST_F(LibraryListingTest, OpeningExpandsTheTreeFromTheEnclosingPlaceOnly)
{
    LibraryController& c = make();
    c.setFolderLister(&emptyListing);
    open(QStringLiteral("/t/P"), true);
    open(QStringLiteral("/t/P/x/y/"));
    EXPECT_EQ(c.expanded(),
              (QSet<QString>{QStringLiteral("/t/P"), QStringLiteral("/t/P/x"), QStringLiteral("/t/P/x/y")}));
    // "/t/P" is not an ancestor of "/t/P2/x".
    open(QStringLiteral("/t/P2/x"));
    EXPECT_TRUE(c.expanded().contains(QStringLiteral("/t/P2/x")));
    EXPECT_FALSE(c.expanded().contains(QStringLiteral("/t/P2")));
    EXPECT_FALSE(c.expanded().contains(QStringLiteral("/t")));
}

// Expanding a node lists its child folders once and caches them. Hidden folders and files are left
// out, and "alpha" sorts before "Zeta". Collapsing and expanding again reuses the cache, so
// "later" does not appear. A missing folder is cached as an empty child list.
TEST_F(LibraryListingTest, TreeChildrenAreListedOnceAndCached)
{
    LibraryController& c = make();
    const QString top = root.mkdir(QStringLiteral("top"));
    root.mkdir(QStringLiteral("top/Zeta"));
    root.mkdir(QStringLiteral("top/alpha"));
    root.mkdir(QStringLiteral("top/.hidden"));
    photo(QStringLiteral("top/file.jpg"));

    bool sawLoading = false;
    // changed can fire several times during the toggle; |= keeps true if any emission saw the node
    // loading.
    QObject::connect(&c, &LibraryController::changed, &c, [&] { sawLoading |= c.loadingNodes().contains(top); });
    await(c.toggleTreeExpanded(top));
    EXPECT_TRUE(sawLoading);
    EXPECT_TRUE(c.loadingNodes().isEmpty());
    EXPECT_TRUE(c.expanded().contains(top));
    EXPECT_EQ(namesOf(c.treeChildren().value(top)), (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta")}));

    root.mkdir(QStringLiteral("top/later"));
    await(c.toggleTreeExpanded(top));
    EXPECT_FALSE(c.expanded().contains(top));
    await(c.toggleTreeExpanded(top));
    EXPECT_EQ(namesOf(c.treeChildren().value(top)), (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta")}));

    await(c.ensureTreeChildren(root.file(QStringLiteral("missing"))));
    EXPECT_TRUE(c.treeChildren().value(root.file(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(c.treeChildren().contains(root.file(QStringLiteral("missing"))));
}

// A chooser that returns nothing is asked once and opens nothing. Once it has an answer, that
// folder opens and becomes the only place. requestMediaAccessAndOpenDefault() afterwards leaves
// needsMediaAccess() false and the status at the prompt.
TEST_F(LibraryListingTest, PickingAFolderOpensItAsAPlace)
{
    test::ChosenFolder chooser;
    std::optional<test::OverrideScope<FileChooser*>> installed{std::in_place, &FileChooser::setOverride, &chooser};
    LibraryController& c = make();
    await(c.pickAndOpenFolder());
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_FALSE(c.currentPath());
    EXPECT_TRUE(c.places().isEmpty());

    chooser.answer = root.mkdir(QStringLiteral("chosen"));
    await(c.pickAndOpenFolder());
    // Ends the chooser override before the checks.
    installed.reset();
    EXPECT_EQ(c.currentPath(), *chooser.answer);
    EXPECT_EQ(c.places(), QStringList{*chooser.answer});
    EXPECT_FALSE(c.needsMediaAccess());

    await(c.requestMediaAccessAndOpenDefault());
    EXPECT_FALSE(c.needsMediaAccess());
    EXPECT_EQ(c.status(), openAFolder);
}

// Each case makes the lister throw a different error. The shown error must start with the
// permission-denied text exactly when the case is marked denied. Permission-denied and
// operation-not-permitted errors count as denied, from every error type used here, as do messages
// containing "errno = 1". "errno = 2", no-such-file and I/O errors do not.
TEST_F(LibraryListingTest, RecognisesAccessDenied)
{
    struct Case {
        std::function<void()> raise;
        bool denied;
    };
    const Case cases[] = {
        {[] { throw FolderListError(QStringLiteral("/x"), QStringLiteral("Permission denied")); }, true},
        {[] { throw std::runtime_error("OS Error: Operation not permitted, errno = 1"); }, true},
        {[] { throw std::runtime_error("errno = 1"); }, true},
        {[] {
             throw std::filesystem::filesystem_error("cannot open", std::make_error_code(std::errc::permission_denied));
         },
         true},
        {[] { throw std::system_error(std::make_error_code(std::errc::operation_not_permitted)); }, true},
        {[] { throw std::runtime_error("No such file or directory, errno = 2"); }, false},
        {[] {
             throw std::filesystem::filesystem_error("gone", std::make_error_code(std::errc::no_such_file_or_directory));
         },
         false},
        {[] { throw FolderListError(QStringLiteral("/x"), QStringLiteral("Input/output error")); }, false},
    };
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("f"));
    int i = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(i++);
        // The lambda captures k by reference and throws before co_return, so the error comes out
        // of the listing task.
        c.setFolderLister([&k](QString) -> QCoro::Task<std::optional<LibraryListing>> {
            k.raise();
            co_return std::nullopt;
        });
        open(folder);
        ASSERT_TRUE(c.error());
        EXPECT_EQ(c.error()->startsWith(QStringLiteral("This folder can't be read (permission denied).")), k.denied)
            << qPrintable(*c.error());
    }
}

// A denied listing shows the full permission message. Nothing was open before, so the status stays
// at the prompt. A later failure with another error is prefixed "Could not open folder: " and
// keeps the previously opened folder, its photos and its status.
TEST_F(LibraryListingTest, AFailingListingShowsItsErrorAndKeepsTheOpenFolder)
{
    LibraryController& c = make();
    const QString folder = root.mkdir(QStringLiteral("ok"));
    photo(QStringLiteral("ok/a.jpg"));
    auto denied = [](QString path) -> QCoro::Task<std::optional<LibraryListing>> {
        throw FolderListError(path, QStringLiteral("Permission denied"));
        co_return std::nullopt;
    };
    auto broken = [](QString) -> QCoro::Task<std::optional<LibraryListing>> {
        throw std::runtime_error("disk on fire");
        co_return std::nullopt;
    };

    c.setFolderLister(denied);
    open(folder);
    EXPECT_EQ(
        c.error(),
        QStringLiteral("This folder can't be read (permission denied). Check its permissions, or use Open folder to "
                       "pick another folder."));
    EXPECT_EQ(c.status(), openAFolder);
    EXPECT_FALSE(c.busy());
    EXPECT_FALSE(c.needsMediaAccess());

    // listOnWorker is the controller's own lister, used here so the real folder opens before the
    // failing lister is installed.
    c.setFolderLister(&LibraryController::listOnWorker);
    open(folder);
    c.setFolderLister(broken);
    open(root.mkdir(QStringLiteral("other")));
    EXPECT_EQ(c.error(), QStringLiteral("Could not open folder: disk on fire"));
    EXPECT_EQ(c.currentPath(), folder);
    EXPECT_EQ(namesOf(c.images()), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(c.status(), QStringLiteral("0 folders · 1 photo"));
}

// The gated lister holds each listing until its gate is resolved. In the first round the newer
// open resolves first; when the older one ends afterwards, it changes nothing. In the second round
// the older one ends first; busy() and the "Opening…" status hold until the newer open finishes.
TEST_F(LibraryListingTest, TheLatestOfOverlappingOpensWins)
{
    LibraryController& c = make();
    const QString first = root.mkdir(QStringLiteral("first"));
    const QString second = root.mkdir(QStringLiteral("second"));
    photo(QStringLiteral("first/one.jpg"));
    photo(QStringLiteral("second/two.jpg"));
    c.setFolderLister(gated.lister());

    // The older listing arrives last.
    auto a = c.openPath(first, true);
    auto b = c.openPath(second, true);
    // Both opens have already called the lister before either listing is released.
    ASSERT_EQ(gated.calls.size(), 2u);
    gated.calls[1].gate->resolve(true);
    await(std::move(b));
    EXPECT_EQ(c.currentPath(), second);
    EXPECT_FALSE(c.busy());
    gated.calls[0].gate->resolve(true);
    await(std::move(a));
    EXPECT_EQ(c.currentPath(), second);
    EXPECT_EQ(namesOf(c.images()), QStringList{QStringLiteral("two.jpg")});
    // Only second became a place: the stale open of first did not record itself.
    EXPECT_EQ(c.places(), QStringList{second});
    EXPECT_EQ(store->libraryLastPath(), second);
    EXPECT_FALSE(c.busy());

    // The older listing arrives first: busy holds until the latest ends.
    auto d = c.openPath(first, false);
    auto e = c.openPath(second, false);
    gated.calls[2].gate->resolve(true);
    await(std::move(d));
    EXPECT_TRUE(c.busy());
    EXPECT_EQ(namesOf(c.images()), QStringList{QStringLiteral("two.jpg")});
    EXPECT_EQ(c.status(), QStringLiteral("Opening…"));
    gated.calls[3].gate->resolve(true);
    await(std::move(e));
    EXPECT_FALSE(c.busy());
    EXPECT_EQ(c.currentPath(), second);
}
