#include "library_test_fixture.h"

using namespace quilra;
using quilra::test::await;
using quilra::test::runUntil;

namespace {

ExifData exifAt(const QString& dateTime, std::optional<QString> gps = std::nullopt)
{
    ExifData d;
    d.dateTime = dateTime;
    d.gps = std::move(gps);
    return d;
}

class LibraryExifPass : public quilra::test::LibraryControllerTest {
protected:
    // A folder of `count` photos, opened, sorted by name.
    QString openFolderOf(int count, const QString& name = QStringLiteral("pass"))
    {
        const QString folder = root.mkdir(name);
        for (int i = 0; i < count; ++i)
            photo(QStringLiteral("%1/p%2.jpg").arg(name).arg(i, 2, 10, QLatin1Char('0')));
        if (!controller)
            make();
        open(folder);
        return folder;
    }

    // Waits until the pass has asked for `n` reads in all.
    bool asked(std::size_t n)
    {
        return runUntil([&] { return exif.requests.size() >= n; });
    }

    // Answers the read at `index` and lets the controller take it in.
    void answer(std::size_t index, const ExifData& data)
    {
        exif.requests.at(index).answer->resolve(data);
        test::spinFor(std::chrono::milliseconds(0));
        runUntil([&] { return exif.requests.size() > index + 1 || !controller->readingExif(); },
                 std::chrono::milliseconds(2000));
    }

    const GalleryEntry* entry(const QString& path) const
    {
        for (const GalleryEntry& e : controller->images()) {
            if (e.path == path)
                return &e;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(LibraryExifPass, ReadsOneAtATimeAndResortsAfterEverySixthRead)
{
    openFolderOf(14);
    LibraryController& c = *controller;
    const std::int64_t generation = c.generation();
    c.setSortMode(GallerySortMode::date);
    EXPECT_EQ(c.generation(), generation + 1);
    EXPECT_TRUE(c.readingExif());
    EXPECT_EQ(c.status(), QStringLiteral("0 folders · 14 photos · reading EXIF…"));

    QList<int> notifiedAfter;
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(asked(std::size_t(i) + 1));
        EXPECT_EQ(exif.unanswered(), 1);
        const int before = notifications;
        // Later files were taken later, so the date order reverses the listing order.
        answer(std::size_t(i),
               exifAt(QStringLiteral("2024:05:01 10:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("52.%1, 4.3").arg(i)));
        if (notifications > before)
            notifiedAfter << i + 1;
    }
    EXPECT_EQ(notifiedAfter, (QList<int>{1, 7, 13, 14}));
    EXPECT_EQ(exif.requests.size(), 14u);
    EXPECT_FALSE(c.readingExif());
    EXPECT_EQ(c.status(), QStringLiteral("0 folders · 14 photos"));

    QStringList readOrder;
    for (const auto& r : exif.requests)
        readOrder << r.path;
    QStringList listingOrder;
    for (const GalleryEntry& e : c.images())
        listingOrder << e.path;
    EXPECT_EQ(readOrder, listingOrder);
    QStringList newestFirst;
    for (const GalleryEntry& e : c.visible())
        newestFirst.prepend(e.path);
    EXPECT_EQ(newestFirst, readOrder);
    const GalleryEntry* first = entry(readOrder[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->takenMs, GalleryView::parseExifDateMs(QStringLiteral("2024:05:01 10:00:00")));
    EXPECT_EQ(first->place, QStringLiteral("52.0, 4.3"));
    EXPECT_EQ(c.enriched().size(), 14);

    // Already read in this folder: a change of order reads nothing again.
    c.setSortMode(GallerySortMode::place);
    EXPECT_TRUE(runUntil([&] { return !c.readingExif(); }));
    EXPECT_EQ(exif.requests.size(), 14u);

    // A refresh reads every photo again.
    await(c.refresh());
    EXPECT_TRUE(asked(15));
    EXPECT_TRUE(c.enriched().isEmpty());
}

TEST_F(LibraryExifPass, AReopenDuringAReadAppliesNothing)
{
    openFolderOf(3);
    LibraryController& c = *controller;
    c.setSortMode(GallerySortMode::date);
    ASSERT_TRUE(asked(1));
    const QString firstRead = exif.requests[0].path;
    await(c.refresh());
    ASSERT_TRUE(asked(2));
    exif.requests[0].answer->resolve(exifAt(QStringLiteral("2020:01:01 00:00:00"), QStringLiteral("old")));
    test::spinFor(std::chrono::milliseconds(50));
    ASSERT_TRUE(entry(firstRead));
    EXPECT_EQ(entry(firstRead)->takenMs, std::nullopt);
    EXPECT_EQ(entry(firstRead)->place, std::nullopt);
    // The new pass starts again from the first photo.
    EXPECT_EQ(exif.requests[1].path, firstRead);
    EXPECT_EQ(exif.requests.size(), 2u);
}

TEST_F(LibraryExifPass, DateToPlaceRestartsAndDateToNameFinishes)
{
    openFolderOf(4);
    LibraryController& c = *controller;
    c.setSortMode(GallerySortMode::date);
    ASSERT_TRUE(asked(1));
    answer(0, exifAt(QStringLiteral("2024:01:01 00:00:00")));
    ASSERT_TRUE(asked(2));
    const QString second = exif.requests[1].path;

    // The other EXIF order replaces the pass: the pending read is dropped, the read photo
    // is not read again.
    c.setSortMode(GallerySortMode::place);
    ASSERT_TRUE(asked(3));
    EXPECT_EQ(exif.requests[2].path, second);
    exif.requests[1].answer->resolve(exifAt(QStringLiteral("2024:02:02 00:00:00"), QStringLiteral("dropped")));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(entry(second)->place, std::nullopt);
    EXPECT_EQ(exif.requests.size(), 3u);

    // Back to name: the pass reads on to its end, the status loses its suffix at once.
    const std::int64_t generation = c.generation();
    c.setSortMode(GallerySortMode::name);
    EXPECT_EQ(c.generation(), generation);
    EXPECT_TRUE(c.readingExif());
    EXPECT_EQ(c.status(), QStringLiteral("0 folders · 4 photos"));
    answer(2, exifAt(QStringLiteral("2024:03:03 00:00:00"), QStringLiteral("kept")));
    EXPECT_EQ(entry(second)->place, QStringLiteral("kept"));
    ASSERT_TRUE(asked(4));
    // A read that fails leaves its photo as it was, counted as read.
    exif.requests[3].answer->fail(QStringLiteral("unreadable"));
    ASSERT_TRUE(asked(5));
    const QString failed = exif.requests[3].path;
    answer(4, exifAt(QStringLiteral("2024:04:04 00:00:00")));
    EXPECT_TRUE(runUntil([&] { return !c.readingExif(); }));
    EXPECT_EQ(exif.requests.size(), 5u);
    EXPECT_TRUE(c.enriched().contains(failed));
    EXPECT_EQ(entry(failed)->takenMs, std::nullopt);
    EXPECT_EQ(c.enriched().size(), 4);
}

TEST_F(LibraryExifPass, AReadOfTheOldFolderNeverLandsInTheNewListing)
{
    make();
    LibraryController& c = *controller;
    const QString place = root.mkdir(QStringLiteral("lib"));
    const QString fresh = root.mkdir(QStringLiteral("lib/a/new"));
    photo(QStringLiteral("lib/a/new/n1.jpg"));
    photo(QStringLiteral("lib/a/new/n2.jpg"));
    open(place, true);
    openFolderOf(2, QStringLiteral("lib/old"));
    c.setFolderLister(gated.lister());

    // The order changes while the next folder is being listed: a pass starts on the old
    // listing. Its read finishes once the new listing is in place, while the tree still
    // lists "lib/a" on the way to the new folder.
    auto opening = c.openPath(fresh, false);
    c.setSortMode(GallerySortMode::date);
    ASSERT_TRUE(asked(1));
    const QString oldPhoto = exif.requests[0].path;
    gated.calls.at(0).gate->resolve(true);
    exif.requests[0].answer->resolve(exifAt(QStringLiteral("2001:01:01 00:00:00"), QStringLiteral("old place")));
    await(std::move(opening));
    ASSERT_EQ(c.currentPath(), fresh);
    ASSERT_TRUE(asked(2));
    test::spinFor(std::chrono::milliseconds(20));

    QStringList paths;
    for (const GalleryEntry& e : c.images()) {
        paths << e.path;
        EXPECT_NE(e.place, QStringLiteral("old place"));
    }
    paths.sort();
    EXPECT_EQ(paths, (QStringList{fresh + QStringLiteral("/n1.jpg"), fresh + QStringLiteral("/n2.jpg")}));
    EXPECT_FALSE(c.enriched().contains(oldPhoto));
    // The new folder's pass reads the new photos.
    EXPECT_TRUE(exif.requests[1].path.startsWith(fresh + QStringLiteral("/")));
}
