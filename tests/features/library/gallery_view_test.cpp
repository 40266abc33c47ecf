/*
 * Checks the pure gallery rules that GalleryView and its free helpers provide: ordering by name,
 * date or place, file-type filtering by extension, the filter menu's contents, EXIF date parsing
 * and the user-facing labels. Each test builds GalleryEntry values in memory through the helpers
 * below and calls the static functions directly, so no files, widgets or event loop are involved.
 * Only the date parsing test depends on outside state, which is the local time zone it pins for
 * its own scope.
 */
#include "features/library/gallery_view.h"

#include "local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

// Builds an image entry whose path is the name under /photos/. The optional times are milliseconds
// since the epoch, and the place is left absent unless given.
GalleryEntry image(const QString& name, std::optional<std::int64_t> modified = std::nullopt,
                   std::optional<std::int64_t> taken = std::nullopt, std::optional<QString> place = std::nullopt)
{
    return GalleryEntry{QStringLiteral("/photos/") + name, name, GalleryEntryKind::image, modified, taken, place};
}

// Reduces entries to their names so that whole orderings can be compared in a single check.
QStringList names(const QList<GalleryEntry>& entries)
{
    QStringList out;
    for (const GalleryEntry& e : entries)
        out << e.name;
    return out;
}

// Gives the epoch milliseconds for a UTC wall time, so the expected values can be written as the
// UTC equivalents of local stamps.
std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

TEST(GalleryView, NameOrderIgnoresCaseAndLeavesTheInputAlone)
{
    const QList<GalleryEntry> input{image(QStringLiteral("b.jpg")), image(QStringLiteral("C.png")),
                                    image(QStringLiteral("a.NEF")), image(QStringLiteral("B2.jpg"))};
    // Lower-case and upper-case names interleave as if case were folded, so "b.jpg" comes before
    // "B2.jpg" and "C.png" comes last.
    EXPECT_EQ(names(GalleryView::apply(GalleryFileFilter::all, input, GallerySortMode::name)),
              (QStringList{QStringLiteral("a.NEF"), QStringLiteral("b.jpg"), QStringLiteral("B2.jpg"),
                           QStringLiteral("C.png")}));
    // apply returns a new list, and the input keeps its original order.
    EXPECT_EQ(names(input),
              (QStringList{QStringLiteral("b.jpg"), QStringLiteral("C.png"), QStringLiteral("a.NEF"),
                           QStringLiteral("B2.jpg")}));
    EXPECT_EQ(names(GalleryView::apply(GalleryFileFilter::jpeg, input, GallerySortMode::name)),
              (QStringList{QStringLiteral("b.jpg"), QStringLiteral("B2.jpg")}));
    EXPECT_LT(
        GalleryView::compare(image(QStringLiteral("a.jpg")), image(QStringLiteral("B.jpg")), GallerySortMode::name), 0);
    // A zero result for names that differ only in case is what leaves the order of such entries to
    // the sort itself.
    EXPECT_EQ(
        GalleryView::compare(image(QStringLiteral("A.jpg")), image(QStringLiteral("a.jpg")), GallerySortMode::name), 0);
}

TEST(GalleryView, DateOrderIsNewestFirstWithUndatedLastAndTiesByName)
{
    const QList<GalleryEntry> input{
        image(QStringLiteral("undated.jpg")),
        image(QStringLiteral("modified-only.jpg"), 5000),
        image(QStringLiteral("taken-wins.jpg"), 9000, 1000),
        image(QStringLiteral("b-newest.jpg"), std::nullopt, 8000),
        image(QStringLiteral("A-newest.jpg"), 1, 8000),
    };
    // taken-wins sorts as 1000 rather than 9000, so a taken time replaces the modified time
    // whenever both are present. A-newest and b-newest tie at 8000, and the case-folded name then
    // puts A first. The undated entry goes last.
    EXPECT_EQ(names(GalleryView::apply(GalleryFileFilter::all, input, GallerySortMode::date)),
              (QStringList{QStringLiteral("A-newest.jpg"), QStringLiteral("b-newest.jpg"),
                           QStringLiteral("modified-only.jpg"), QStringLiteral("taken-wins.jpg"),
                           QStringLiteral("undated.jpg")}));
    // modified-only (5000) against taken-wins (1000): the newer one is negative, meaning it sorts
    // first.
    EXPECT_LT(GalleryView::compare(input[1], input[2], GallerySortMode::date), 0);
    // An entry with no date compares greater than any dated one.
    EXPECT_GT(GalleryView::compare(input[0], input[2], GallerySortMode::date), 0);
}

TEST(GalleryView, PlaceOrderPutsMissingAndBlankPlacesLast)
{
    const QList<GalleryEntry> input{
        image(QStringLiteral("none.jpg")),
        image(QStringLiteral("blank.jpg"), {}, {}, QStringLiteral("   ")),
        image(QStringLiteral("z.jpg"), {}, {}, QStringLiteral(" berlin ")),
        image(QStringLiteral("a.jpg"), {}, {}, QStringLiteral("Berlin")),
        image(QStringLiteral("amsterdam.jpg"), {}, {}, QStringLiteral("Amsterdam")),
    };
    // " berlin " and "Berlin" fold to the same place, so a.jpg comes before z.jpg by name. The
    // blank place and the missing place both fall to the end, where their names order them.
    EXPECT_EQ(names(GalleryView::apply(GalleryFileFilter::all, input, GallerySortMode::place)),
              (QStringList{QStringLiteral("amsterdam.jpg"), QStringLiteral("a.jpg"), QStringLiteral("z.jpg"),
                           QStringLiteral("blank.jpg"), QStringLiteral("none.jpg")}));
    // Trimmed and lower-cased places tie, so the name decides; a blank place is no place.
    EXPECT_LT(GalleryView::compare(input[3], input[2], GallerySortMode::place), 0);
    EXPECT_GT(GalleryView::compare(input[2], input[3], GallerySortMode::place), 0);
    // A whitespace-only place counts as missing, so blank.jpg against none.jpg is decided by name
    // alone.
    EXPECT_LT(GalleryView::compare(input[1], input[0], GallerySortMode::place), 0);
    // Missing places sort after every real one, even one made of the highest characters.
    const GalleryEntry high = image(QStringLiteral("high.jpg"), {}, {}, QString(QChar(0xFFFE)));
    // A place made of the highest character still sorts before a missing one. The absent case
    // therefore has to be handled apart from plain string comparison.
    EXPECT_LT(GalleryView::compare(high, input[0], GallerySortMode::place), 0);
    EXPECT_LT(GalleryView::compare(high, input[1], GallerySortMode::place), 0);
}

TEST(GalleryView, FiltersByLowerCasedExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        std::optional<GalleryFileFilter> filter;
    };
    // Only the last extension of the final path component decides the filter, and its case is
    // ignored. "archive.jpg.zip" and "photos.jpg/README" therefore match no type, while .JPEG maps
    // to jpeg, .heif to heic and .tif to tiff.
    const Case cases[] = {
        {"/p/IMG_1.CR3", GalleryFileFilter::raw},  {"/p/a.jpg", GalleryFileFilter::jpeg},
        {"/p/a.JPEG", GalleryFileFilter::jpeg},    {"/p/a.3fr", GalleryFileFilter::raw},
        {"/p/a.heif", GalleryFileFilter::heic},    {"/p/a.tif", GalleryFileFilter::tiff},
        {"/p/a.Png", GalleryFileFilter::png},      {"/p/a.webp", GalleryFileFilter::webp},
        {"/p/archive.jpg.zip", std::nullopt},      {"/p/README", std::nullopt},
        {"/p/photos.jpg/README", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GalleryView::filterForPath(QString::fromUtf8(c.path)), c.filter);
        // matchesPath has to agree with filterForPath for every filter. all matches every path,
        // including those with no known type.
        for (GalleryFileFilter f : allGalleryFileFilters())
            EXPECT_EQ(matchesPath(f, QString::fromUtf8(c.path)), f == GalleryFileFilter::all || c.filter == f) << int(f);
    }
}

TEST(GalleryView, AvailableFiltersFollowTheMenuOrder)
{
    // The order of the input does not matter: the result is all first, then each type that is
    // present, in the menu order.
    EXPECT_EQ(GalleryView::availableFilters(
                  {image(QStringLiteral("b.NEF")), image(QStringLiteral("a.jpg")), image(QStringLiteral("c.jpg"))}),
              (QList<GalleryFileFilter>{GalleryFileFilter::all, GalleryFileFilter::jpeg, GalleryFileFilter::raw}));
    EXPECT_EQ(GalleryView::availableFilters(
                  {image(QStringLiteral("w.webp")), image(QStringLiteral("t.tiff")), image(QStringLiteral("h.HEIC"))}),
              (QList<GalleryFileFilter>{GalleryFileFilter::all, GalleryFileFilter::heic, GalleryFileFilter::tiff,
                                        GalleryFileFilter::webp}));
    // An empty list still offers all.
    EXPECT_EQ(GalleryView::availableFilters({}), (QList<GalleryFileFilter>{GalleryFileFilter::all}));
}

TEST(GalleryView, ParsesExifDatesAsLocalTimeWithCarries)
{
    // The offsets are fixed by pinning Berlin time, which is UTC+2 in summer and UTC+1 in winter.
    const test::LocalZone zone("Europe/Berlin");
    struct Case {
        std::optional<QString> text;
        std::optional<std::int64_t> ms;
    };
    // Out-of-range fields carry forward instead of failing. For example, 30 February becomes 1
    // March 12:00 local, which is 11:00 UTC. Second 60 on 31 December rolls into the new year,
    // 24:00 becomes the next midnight, and 31 April 00:90 becomes 1 May 01:30, which is 30 April
    // 23:30 UTC. Surrounding spaces, a trailing offset and non-breaking or en spaces between the
    // date and the time are all accepted. The first instant of 1970 gives a negative value, yet a
    // 1969 stamp gives nothing. A "T" separator, dashes, month 0 or 13, day 0, a blank string and
    // an absent string all give no value.
    const Case cases[] = {
        {QStringLiteral("2024:05:01 14:22:10"), utcMs(2024, 5, 1, 12, 22, 10)},
        {QStringLiteral("2024:02:30 12:00:00"), utcMs(2024, 3, 1, 11, 0, 0)},
        {QStringLiteral("2023:12:31 23:59:60"), utcMs(2023, 12, 31, 23, 0, 0)},
        {QStringLiteral("2023:01:31 24:00:00"), utcMs(2023, 1, 31, 23, 0, 0)},
        {QStringLiteral("2023:04:31 00:90:00"), utcMs(2023, 4, 30, 23, 30, 0)},
        {QStringLiteral("  2023:05:06  07:08:09  "), utcMs(2023, 5, 6, 5, 8, 9)},
        {QStringLiteral("2023:05:06 07:08:09 +02:00"), utcMs(2023, 5, 6, 5, 8, 9)},
        {QString::fromUtf8("2023:05:06\u00A0\u200207:08:09"), utcMs(2023, 5, 6, 5, 8, 9)},
        {QStringLiteral("1970:01:01 00:00:00"), -3600 * 1000},
        {QStringLiteral("1969:12:31 23:59:59"), std::nullopt},
        {QStringLiteral("2023:05:06T07:08:09"), std::nullopt},
        {QStringLiteral("2023:13:01 00:00:00"), std::nullopt},
        {QStringLiteral("2023:00:10 00:00:00"), std::nullopt},
        {QStringLiteral("2023:05:00 00:00:00"), std::nullopt},
        {QStringLiteral("2023-05-06 07:08:09"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(GalleryView::parseExifDateMs(c.text), c.ms);
    }
}

TEST(GalleryView, LabelsAndMenuTexts)
{
    QStringList sortLabels, menuTexts, filterLabels;
    // allGallerySortModes sets the order the labels are checked in: name, then date, then place.
    for (GallerySortMode m : allGallerySortModes()) {
        sortLabels << gallerySortModeLabel(m);
        menuTexts << gallerySortModeMenuText(m);
    }
    for (GalleryFileFilter f : allGalleryFileFilters())
        filterLabels << galleryFileFilterLabel(f);
    EXPECT_EQ(sortLabels, (QStringList{QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Place")}));
    // Only the date item's menu text differs from its label, because the menu also states the
    // direction.
    EXPECT_EQ(menuTexts,
              (QStringList{QStringLiteral("Name"), QStringLiteral("Date (newest first)"), QStringLiteral("Place")}));
    EXPECT_EQ(
        filterLabels,
        (QStringList{QStringLiteral("All types"), QStringLiteral("JPEG"), QStringLiteral("RAW"), QStringLiteral("HEIC"),
                     QStringLiteral("TIFF"), QStringLiteral("PNG"), QStringLiteral("WebP")}));
}
