/*
 * Tests how the workspace controller opens, drops, picks and selects photos, using the fixture's
 * temporary folders, choosers and fake workers. The tests check status and error texts, photo ids,
 * which photos keep their bytes, and what happens when a newer opening or an export overlaps an
 * opening. `ids` and `cached` reduce the controller's photo list to values the matchers can
 * compare.
 */
#include "features/workspace/workspace_fixture.h"

#include "platform/fs/file_read.h"

#include <QFile>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <functional>

using namespace quilra;
using namespace quilra::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Collects each photo's id in list order, for whole-list comparisons with `ElementsAre`.
QStringList ids(const WorkspaceController& c)
{
    QStringList out;
    for (const auto& p : c.photos())
        out << p->id;
    return out;
}

// The positions of the photos that hold cached bytes.
std::vector<int> cached(const WorkspaceController& c)
{
    // Indexes the list on each pass so the result follows the list as it stands when called; a
    // photo counts as cached while its `bytes` holds a value.
    std::vector<int> out;
    for (std::size_t i = 0; i < c.photos().size(); ++i) {
        if (c.photos()[i]->bytes)
            out.push_back(int(i));
    }
    return out;
}

// A regular file that cannot be opened even by root (CI runs as root): a write-only
// attribute of the kernel's sysfs; none where that is not mounted.
std::optional<QString> unreadableRegularFile()
{
    const QString path = QStringLiteral("/sys/bus/pci/rescan");
    QFile file(path);
    // Gives nothing when the path is not a regular file, or when it opens after all, because a
    // readable file could not make an opening fail.
    if (!isRegularFile(path) || file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return path;
}

class WorkspaceOpenTest : public WorkspaceTest {};

} // namespace

// The cases sit on both sides of each wording change: 1 is singular, 2 to 500 are plain, 501 to
// 2000 add "large selection", and above 2000 the very large text is used.
TEST_F(WorkspaceOpenTest, OpeningStatusNamesTheSizeOfTheSelection)
{
    WorkspaceController& c = make();
    struct Case {
        int count;
        QString status;
    };
    const Case cases[] = {
        {1, QStringLiteral("Opening 1 photo…")},
        {2, QStringLiteral("Opening 2 photos…")},
        {500, QStringLiteral("Opening 500 photos…")},
        {501, QStringLiteral("Opening 501 photos (large selection)…")},
        {2000, QStringLiteral("Opening 2000 photos (large selection)…")},
        {2001, QStringLiteral("Opening 2001 photos (very large — keeping only a small decode window in RAM)…")},
    };
    for (const Case& k : cases) {
        // Paths that do not exist: only the status matters here.
        QStringList paths;
        for (int i = 0; i < k.count; ++i)
            paths << dir.file(QStringLiteral("missing/%1.jpg").arg(i));
        QStringList seen;
        // Records the status at every change notice; since none of the paths exist, the opening
        // ends at "No readable photos", so only the first entry shows the opening text.
        auto connection = QObject::connect(&c, &WorkspaceController::changed,
                                           [&] { seen << c.status().value_or(QStringLiteral("")); });
        open(paths);
        // Disconnecting before the next case keeps the lambdas from piling up and writing into a
        // `seen` that is already out of scope.
        QObject::disconnect(connection);
        ASSERT_FALSE(seen.isEmpty()) << k.count;
        EXPECT_EQ(seen.first(), k.status) << k.count;
        EXPECT_EQ(c.status(), QStringLiteral("No readable photos")) << k.count;
        EXPECT_FALSE(c.busy());
        EXPECT_TRUE(c.photos().empty());
    }
}

TEST_F(WorkspaceOpenTest, MissingPathsAreSkippedAndIdsCountTheListedPhotos)
{
    WorkspaceController& c = make();
    const QString a = photo(QStringLiteral("a.jpg"), "photo a");
    const QString c2 = photo(QStringLiteral("c.jpg"), "photo c");
    open({a, dir.file(QStringLiteral("photos/b.jpg")), c2});

    // The missing b.jpg is skipped and its place is not counted: c.jpg gets suffix "-1", its
    // position among the photos actually listed, not "-2".
    EXPECT_THAT(ids(c), ElementsAre(a + QStringLiteral("-0"), c2 + QStringLiteral("-1")));
    EXPECT_EQ(c.photos()[1]->name, QStringLiteral("c.jpg"));
    EXPECT_EQ(c.status(), QStringLiteral("2 photos in editor"));
    EXPECT_EQ(c.error(), std::nullopt);
    EXPECT_FALSE(c.busy());
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("photo a"));
    // With neutral adjustments the preview is the base image itself, so both report the same cache
    // key.
    EXPECT_EQ(c.previewImage().cacheKey(), c.baseImage().cacheKey());
    ASSERT_EQ(fakes.thumbnail.count(), 1u);
    // The working copy is made once, for the shown photo only, and its longest edge is capped at
    // 960.
    EXPECT_EQ(fakes.thumbnail.request(0).maxEdge, 960);
    EXPECT_EQ(c.thumbBytes(), QByteArray("thumb:photo a"));
}

TEST_F(WorkspaceOpenTest, StartIndexIsClampedToTheOpenedPhotos)
{
    WorkspaceController& c = make();
    const QStringList paths = photos(2);
    // Each pair is a requested start index and the index expected: 7 lands on the last photo (1),
    // −3 on the first (0), and in-range values stay as they are.
    const std::pair<int, int> cases[] = {{7, 1}, {-3, 0}, {1, 1}, {0, 0}};
    for (const auto& [startIndex, expected] : cases) {
        open(paths, startIndex);
        EXPECT_EQ(c.index(), expected) << startIndex;
        EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("photo %1").arg(expected)) << startIndex;
    }
}

TEST_F(WorkspaceOpenTest, ReplacingOpenResetsAdjustmentsAndStoresThemBeforeReadingPhotos)
{
    // The adjust, crop and overlay settings are saved before the controller exists, so `make`
    // reads them in as its starting state.
    SettingsStore settings = store();
    AdjustConfig sharp;
    sharp.sharpness = 0.4;
    CropConfig crop;
    crop.zoom = 2;
    OverlayConfig overlay;
    overlay.notes = QStringLiteral("shared");
    await(settings.saveAdjust(sharp));
    await(settings.saveCrop(crop));
    await(settings.saveOverlay(overlay));
    WorkspaceController& c = make();
    ASSERT_EQ(c.adjust(), sharp);

    open(photos(1));
    // A replacing open sets the adjustments back to neutral but keeps crop and overlay.
    EXPECT_TRUE(c.adjust().isNeutral());
    EXPECT_EQ(c.crop(), crop);
    EXPECT_EQ(c.overlay(), overlay);
    // Dropping the shared handle makes the next `store()` report what was written, not what the
    // running handle holds, as the failure message says.
    SettingsStore::resetHandle();
    EXPECT_TRUE(store().adjust().isNeutral()) << "the reset was not written";
}

TEST_F(WorkspaceOpenTest, AFailedResetSaveStillOpensThePhotosAndSaysTheSaveFailed)
{
    // A regular file where the settings folder should be: every save fails.
    const QString blocker = dir.write(QStringLiteral("blocked"), "x");
    // The store file is set under a regular file, so the folder for it can never be made.
    SettingsStore::setStoreFile(blocker + QStringLiteral("/settings.ini"));
    SettingsStore settings = store();
    AdjustConfig sharp;
    sharp.sharpness = 0.4;
    EXPECT_ANY_THROW(await(settings.saveAdjust(sharp)));
    WorkspaceController& c = make();
    ASSERT_EQ(c.adjust(), sharp);

    open(photos(2));
    EXPECT_EQ(c.photos().size(), 2u);
    EXPECT_TRUE(c.adjust().isNeutral());
    EXPECT_TRUE(settings.adjust().isNeutral()) << "the store holds the reset for the run";
    // The save error comes after `open` returns, so the test spins the loop until it is reported.
    ASSERT_TRUE(runUntil([&] { return c.error().has_value(); }));
    EXPECT_TRUE(c.error()->startsWith(QStringLiteral("Could not save settings: the settings file")))
        << c.error()->toStdString();
    EXPECT_FALSE(c.busy());
}

TEST_F(WorkspaceOpenTest, AnUndecodableCurrentPhotoOpensWithItsFailureToShow)
{
    WorkspaceController& c = make();
    open({photo(QStringLiteral("bad.jpg"), "undecodable"), photo(QStringLiteral("good.jpg"), "photo good")});

    EXPECT_EQ(c.photos().size(), 2u);
    // The photo is listed all the same; the error names the file and the decoder's reason, and
    // `showFailure` carries the same text.
    EXPECT_EQ(c.error(), QStringLiteral("Could not show bad.jpg: Damaged photo data"));
    EXPECT_EQ(c.showFailure(), c.error());
    EXPECT_EQ(c.status(), QStringLiteral("2 photos in editor"));
    EXPECT_TRUE(c.baseImage().isNull());
    EXPECT_FALSE(c.busy());

    // Another photo shows, and the failure of the last one is no longer reported.
    await(c.selectPhoto(1));
    EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("photo good"));
    EXPECT_EQ(c.showFailure(), std::nullopt);
    EXPECT_EQ(c.error(), std::nullopt);
}

TEST_F(WorkspaceOpenTest, AnOpeningEndedByAnUnreadableFileStillShowsTheCurrentPhoto)
{
    const std::optional<QString> locked = unreadableRegularFile();
    if (!locked)
        GTEST_SKIP() << "no regular file here that even root cannot read";
    const QString a = photo(QStringLiteral("a.jpg"), "photo a");
    const QString b = photo(QStringLiteral("b.jpg"), "photo b");
    const QString unreadable = dir.file(QStringLiteral("photos/locked.jpg"));
    // A link under the photos folder makes the unreadable sysfs file look like one more photo.
    ASSERT_TRUE(QFile::link(*locked, unreadable));
    WorkspaceController& c = make();

    struct Case {
        const char* what;
        std::function<void()> openBatch;
        QString shown;
        std::size_t photos;
    };
    // The cases run in order on one controller, so the counts add up. The first opening stops at
    // the unreadable file with only a.jpg listed, and start index 1 falls back to it. The drop
    // then appends b.jpg (2), and the pick appends a.jpg again (3).
    const Case cases[] = {
        {"sent to the editor", [&] { open({a, unreadable, b}, 1); }, QStringLiteral("photo a"), 1},
        {"dropped", [&] { await(c.addDropped({b, unreadable})); }, QStringLiteral("photo b"), 2},
        {"picked",
         [&] {
             chooser.files = {QUrl::fromLocalFile(a), QUrl::fromLocalFile(unreadable)};
             await(c.pickPhotos());
         },
         QStringLiteral("photo a"), 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.openBatch();
        EXPECT_EQ(c.photos().size(), k.photos) << "the opening ended at the unreadable file";
        ASSERT_TRUE(c.error());
        // Whichever way the batch arrives, the read failure becomes one error that starts "Could
        // not open photos", while the photos read before it stay open.
        EXPECT_TRUE(c.error()->startsWith(QStringLiteral("Could not open photos: Cannot read file"))) << c.error()->toStdString();
        EXPECT_EQ(sourceOf(c.previewImage()), k.shown) << "the current photo is shown";
        EXPECT_EQ(c.showFailure(), std::nullopt);
        EXPECT_FALSE(c.busy());
    }
}

TEST_F(WorkspaceOpenTest, DropsAppendFolderPhotosAndPhotoFilesOnly)
{
    WorkspaceController& c = make();
    open(photos(2));
    const QString folder = dir.mkdir(QStringLiteral("dropped"));
    dir.write(QStringLiteral("dropped/B.png"), "photo B");
    dir.write(QStringLiteral("dropped/a.jpg"), "photo a");
    dir.write(QStringLiteral("dropped/readme.txt"), "text");
    const QString text = dir.write(QStringLiteral("notes.txt"), "text");
    const QString single = photo(QStringLiteral("single.NEF"), "photo nef");

    // The folder is expanded to its photo files in case-insensitive name order, so a.jpg precedes
    // B.png. The text files and the missing path are skipped, and the upper-case .NEF counts as a
    // photo.
    await(c.addDropped({folder, text, dir.file(QStringLiteral("gone.jpg")), single}));
    ASSERT_EQ(c.photos().size(), 5u);
    EXPECT_EQ(c.photos()[2]->name, QStringLiteral("a.jpg"));
    EXPECT_EQ(c.photos()[3]->name, QStringLiteral("B.png"));
    EXPECT_EQ(c.photos()[4]->name, QStringLiteral("single.NEF"));
    // The id suffix is the photo's position in the whole list after appending, here 4.
    EXPECT_EQ(c.photos()[4]->id, single + QStringLiteral("-4"));
    EXPECT_EQ(c.index(), 2) << "the first dropped photo becomes current";
    EXPECT_EQ(c.status(), QStringLiteral("5 photos in editor"));

    notifications = 0;
    // A drop that has no photo in it sends no change notice at all.
    await(c.addDropped({text, dir.write(QStringLiteral("table.csv"), "1,2")}));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c.photos().size(), 5u);
}

TEST_F(WorkspaceOpenTest, PickedFolderAndPhotosAreAppended)
{
    WorkspaceController& c = make();
    const QStringList paths = photos(2);
    chooser.folder = dir.file(QStringLiteral("photos"));
    // A picked folder is opened through its photo files, in the order that gives p0 and then p1.
    await(c.pickFolder());
    EXPECT_THAT(ids(c), ElementsAre(paths[0] + QStringLiteral("-0"), paths[1] + QStringLiteral("-1")));

    chooser.files = {QUrl::fromLocalFile(photo(QStringLiteral("picked.jpg"), "photo picked"))};
    await(c.pickPhotos());
    ASSERT_EQ(c.photos().size(), 3u);
    EXPECT_EQ(c.photos()[2]->id, dir.file(QStringLiteral("photos/picked.jpg")) + QStringLiteral("-2"));
    EXPECT_EQ(c.index(), 2);
    // Appending through the chooser reports "loaded", whereas opening into the editor reports "in
    // editor".
    EXPECT_EQ(c.status(), QStringLiteral("3 photos loaded"));
    EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("photo picked"));

    notifications = 0;
    // An empty file list and no folder are what a cancelled chooser gives.
    chooser.files.clear();
    chooser.folder.reset();
    await(c.pickPhotos());
    await(c.pickFolder());
    EXPECT_EQ(notifications, 0) << "cancelled choosers change nothing";
}

TEST_F(WorkspaceOpenTest, OnlyTheCurrentPhotoAndItsNeighboursKeepTheirBytes)
{
    WorkspaceController& c = make();
    open(photos(6));
    EXPECT_THAT(cached(c), ElementsAre(0));
    struct Step {
        int select;
        std::vector<int> cached;
    };
    // The data show that the photo left behind keeps its bytes only when it sits next to the new
    // one, and that nothing is read ahead. From 2, selecting 5 keeps only 5, and from 5, selecting
    // 4 keeps 4 and 5.
    const Step steps[] = {
        {1, {0, 1}}, {2, {1, 2}}, {5, {5}}, {4, {4, 5}}, {0, {0}},
    };
    for (const Step& step : steps) {
        await(c.selectPhoto(step.select));
        EXPECT_EQ(c.index(), step.select);
        EXPECT_THAT(cached(c), ElementsAreArray(step.cached)) << "after selecting " << step.select;
    }
}

TEST_F(WorkspaceOpenTest, SelectPhotoOutsideTheListDoesNothing)
{
    WorkspaceController& c = make();
    open(photos(2));
    notifications = 0;
    // The decode count before the bad selections, so the test can show they started no decode.
    const int decodes = int(fakes.decode.count());
    // −1 lies before the list and 2 just past the two photos.
    for (int i : {-1, 2}) {
        await(c.selectPhoto(i));
        EXPECT_EQ(c.index(), 0);
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(int(fakes.decode.count()), decodes);
}

TEST_F(WorkspaceOpenTest, SelectingAnUndecodablePhotoNotifiesAndSaysWhy)
{
    WorkspaceController& c = make();
    open({photo(QStringLiteral("a.jpg"), "photo a"), photo(QStringLiteral("b.jpg"), "undecodable")});
    notifications = 0;
    await(c.selectPhoto(1));
    EXPECT_EQ(c.index(), 1);
    EXPECT_TRUE(c.baseImage().isNull());
    // The index moves even though the decode fails, so a notice must go out for the screen to
    // follow it.
    EXPECT_GE(notifications, 1) << "the screen must see the new index";
    EXPECT_EQ(c.error(), QStringLiteral("Could not show b.jpg: Damaged photo data"));
    EXPECT_EQ(c.showFailure(), c.error());
}

TEST_F(WorkspaceOpenTest, NewerReplacingOpenSupersedesAnOlderOneStillReading)
{
    WorkspaceController& c = make();
    QStringList older;
    for (int i = 0; i < 6; ++i)
        older << photo(QStringLiteral("old%1.jpg").arg(i), "old " + QByteArray::number(i));
    const QStringList newer = {photo(QStringLiteral("new0.jpg"), "new 0"), photo(QStringLiteral("new1.jpg"), "new 1")};
    // Holding decodes keeps both openings in progress at once.
    fakes.decode.hold = true;

    // Both are under way at once: the older one is reading its first file.
    Started<void> first = start(c.openPaths(older, 0));
    Started<void> second = start(c.openPaths(newer, 1));
    // The older opening finishes as soon as the newer one replaces it. The one decode made belongs
    // to the newer opening, since releasing it is what shows "new 1".
    ASSERT_TRUE(runUntil([&] { return first.done() && fakes.decode.count() == 1; }));
    EXPECT_TRUE(c.busy()) << "the newer opening still runs";
    EXPECT_THAT(ids(c), ElementsAre(newer[0] + QStringLiteral("-0"), newer[1] + QStringLiteral("-1")));

    fakes.decode.release(0);
    ASSERT_TRUE(runUntil([&] { return second.done(); }));
    // A superseded opening ends quietly rather than with an error.
    EXPECT_FALSE(first.failed());
    EXPECT_FALSE(c.busy());
    EXPECT_THAT(ids(c), ElementsAre(newer[0] + QStringLiteral("-0"), newer[1] + QStringLiteral("-1")));
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("new 1"));
    EXPECT_EQ(c.status(), QStringLiteral("2 photos in editor"));
}

TEST_F(WorkspaceOpenTest, BusyLastsWhileAnExportRunsPastAnOpening)
{
    WorkspaceController& c = make();
    open(photos(1));
    // The export is held in its JPEG composition so that it outlasts the opening started next.
    fakes.composeJpeg.hold = true;
    Started<void> exporting = start(c.exportCurrent());
    ASSERT_TRUE(runUntil([&] { return fakes.composeJpeg.count() == 1; }));

    await(c.addDropped({photo(QStringLiteral("more.jpg"), "photo more")}));
    // Busy covers the running export and openings together, so finishing the drop alone does not
    // clear it.
    EXPECT_TRUE(c.busy()) << "the export still runs";
    fakes.composeJpeg.release(0);
    ASSERT_TRUE(runUntil([&] { return exporting.done(); }));
    EXPECT_FALSE(c.busy());
}
