/*
 * Maps file extensions to file-type filters, filters and sorts gallery entries by name, date or
 * place, and parses EXIF date text into milliseconds. apply() filters first, computes each kept
 * entry's sort keys once, sorts pointers to those keys, then copies the entries out in that order.
 * compare() gives the same ordering for two entries, computing their keys on every call. Date
 * order puts the newest first, place order puts entries without a place last, and every mode falls
 * back to the lower-cased name.
 */
#include "features/library/gallery_view.h"

#include "data/raw_preview.h"

#include <QRegularExpression>

#include <algorithm>
#include <ctime>
#include <vector>

namespace quilra {

namespace {

// The file name's text from its last dot, lower-cased; empty without a dot.
QString lowerExtension(const QString& path)
{
    // Only '/' counts as a separator, and a dot before the last slash belongs to a directory. So
    // "/a.b/file" has no extension, while "IMG.JPG" gives ".jpg" with its dot, matching the table.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot).toLower();
}

struct FilterExtensions {
    GalleryFileFilter filter;
    QStringList extensions;
};

const std::vector<FilterExtensions>& filterExtensions()
{
    // filterForPath returns the first row whose list holds the extension.
    static const std::vector<FilterExtensions> table = {
        {GalleryFileFilter::jpeg, {QStringLiteral(".jpg"), QStringLiteral(".jpeg")}},
        {GalleryFileFilter::raw, RawPreview::rawExtensions()},
        {GalleryFileFilter::heic, {QStringLiteral(".heic"), QStringLiteral(".heif")}},
        {GalleryFileFilter::tiff, {QStringLiteral(".tif"), QStringLiteral(".tiff")}},
        {GalleryFileFilter::png, {QStringLiteral(".png")}},
        {GalleryFileFilter::webp, {QStringLiteral(".webp")}},
    };
    return table;
}

std::int64_t dateKey(const GalleryEntry& e)
{
    // The capture time comes first, then the modification time, then 0. So an entry with no time
    // sorts after every positive time in newest-first order.
    if (e.takenMs)
        return *e.takenMs;
    return e.modifiedMs.value_or(0);
}

int sign(int v)
{
    // Reduces QString::compare's result to -1, 0 or 1.
    return (v > 0) - (v < 0);
}

template<typename T>
int threeWay(const T& a, const T& b)
{
    // Needs only operator< on T.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// An entry's sort keys, computed once before sorting.
struct Keyed {
    QString lowerName;
    std::int64_t date = 0;
    QString place;
    // Position in the unfiltered input; after sorting, it copies the original entry out.
    qsizetype index = 0;
};

int compareKeys(const Keyed& a, const Keyed& b, GallerySortMode mode)
{
    // Name mode sets no primary key, so it goes straight to names. In date mode the arguments are
    // swapped, so dates 5 and 9 give threeWay(9, 5) = 1, putting 9 first.
    int primary = 0;
    if (mode == GallerySortMode::place)
        primary = sign(QString::compare(a.place, b.place, Qt::CaseSensitive));
    else if (mode == GallerySortMode::date)
        primary = threeWay(b.date, a.date);
    if (primary != 0)
        return primary;
    return sign(QString::compare(a.lowerName, b.lowerName, Qt::CaseSensitive));
}

} // namespace

const std::array<GallerySortMode, 3>& allGallerySortModes()
{
    // These orders are the orders availableFilters reports in.
    static const std::array<GallerySortMode, 3> modes = {GallerySortMode::name, GallerySortMode::date,
                                                         GallerySortMode::place};
    return modes;
}

const std::array<GalleryFileFilter, 7>& allGalleryFileFilters()
{
    static const std::array<GalleryFileFilter, 7> filters = {
        GalleryFileFilter::all, GalleryFileFilter::jpeg, GalleryFileFilter::raw,  GalleryFileFilter::heic,
        GalleryFileFilter::tiff, GalleryFileFilter::png, GalleryFileFilter::webp,
    };
    return filters;
}

QString gallerySortModeLabel(GallerySortMode mode)
{
    switch (mode) {
    case GallerySortMode::name: return QStringLiteral("Name");
    case GallerySortMode::date: return QStringLiteral("Date");
    case GallerySortMode::place: return QStringLiteral("Place");
    }
    return {};
}

QString gallerySortModeMenuText(GallerySortMode mode)
{
    if (mode == GallerySortMode::date)
        return QStringLiteral("Date (newest first)");
    return gallerySortModeLabel(mode);
}

QString galleryFileFilterLabel(GalleryFileFilter filter)
{
    switch (filter) {
    case GalleryFileFilter::all: return QStringLiteral("All types");
    case GalleryFileFilter::jpeg: return QStringLiteral("JPEG");
    case GalleryFileFilter::raw: return QStringLiteral("RAW");
    case GalleryFileFilter::heic: return QStringLiteral("HEIC");
    case GalleryFileFilter::tiff: return QStringLiteral("TIFF");
    case GalleryFileFilter::png: return QStringLiteral("PNG");
    case GalleryFileFilter::webp: return QStringLiteral("WebP");
    }
    return {};
}

bool matchesPath(GalleryFileFilter filter, const QString& path)
{
    // all matches every path, even one without an extension. Any other filter needs the path's
    // extension to map to it, and an unmapped path's nullopt never equals a filter.
    return filter == GalleryFileFilter::all || GalleryView::filterForPath(path) == filter;
}

QList<GalleryEntry> GalleryView::apply(GalleryFileFilter filter, const QList<GalleryEntry>& entries, GallerySortMode mode)
{
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const GalleryEntry& e = entries[i];
        if (!matchesPath(filter, e.path))
            continue;
        Keyed k;
        k.lowerName = e.name.toLower();
        if (mode == GallerySortMode::date)
            k.date = dateKey(e);
        else if (mode == GallerySortMode::place)
            k.place = _placeKey(e);
        k.index = i;
        keyed.push_back(std::move(k));
    }
    // Sorting pointers keeps the swaps cheap.
    std::vector<const Keyed*> order;
    order.reserve(keyed.size());
    // keyed is not resized after this, so the pointers stay valid through the sort.
    for (const Keyed& k : keyed)
        order.push_back(&k);
    std::sort(order.begin(), order.end(), [mode](const Keyed* a, const Keyed* b) { return compareKeys(*a, *b, mode) < 0; });
    QList<GalleryEntry> out;
    out.reserve(qsizetype(order.size()));
    for (const Keyed* k : order)
        out.append(entries[k->index]);
    return out;
}

int GalleryView::compare(const GalleryEntry& a, const GalleryEntry& b, GallerySortMode mode)
{
    int primary = 0;
    if (mode == GallerySortMode::place)
        primary = sign(QString::compare(_placeKey(a), _placeKey(b), Qt::CaseSensitive));
    else if (mode == GallerySortMode::date)
        primary = threeWay(dateKey(b), dateKey(a));
    return primary != 0 ? primary : _byName(a, b);
}

// For example, "  Paris " gives "paris". A missing or blank place becomes a single U+FFFF. That
// sorts after any place whose first UTF-16 unit is lower, so in ascending place order such entries
// come last.
QString GalleryView::_placeKey(const GalleryEntry& entry)
{
    const QString trimmed = entry.place ? entry.place->trimmed() : QString();
    if (trimmed.isEmpty())
        return QString(QChar(0xFFFF));
    return trimmed.toLower();
}

int GalleryView::_byName(const GalleryEntry& a, const GalleryEntry& b)
{
    // Lower-casing both names makes the case-sensitive compare ignore case. "IMG_2" against
    // "img_10" compares "img_2" with "img_10" by code unit, so "img_10" comes first, since '1' <
    // '2'.
    return sign(QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive));
}

std::optional<GalleryFileFilter> GalleryView::filterForPath(const QString& path)
{
    const QString ext = lowerExtension(path);
    if (ext.isEmpty())
        return std::nullopt;
    for (const FilterExtensions& f : filterExtensions()) {
        if (f.extensions.contains(ext))
            return f.filter;
    }
    return std::nullopt;
}

QList<GalleryFileFilter> GalleryView::availableFilters(const QList<GalleryEntry>& entries)
{
    // The array is indexed by each filter's underlying value, so those values must stay within 0
    // to 6. Slot 0 is marked before the scan, so the filter with value 0 is listed whatever the
    // entries. The output follows allGalleryFileFilters order, each filter at most once.
    std::array<bool, 7> present{};
    present[0] = true;
    for (const GalleryEntry& e : entries) {
        if (const std::optional<GalleryFileFilter> f = filterForPath(e.path))
            present[std::size_t(*f)] = true;
    }
    QList<GalleryFileFilter> out;
    for (GalleryFileFilter f : allGalleryFileFilters()) {
        if (present[std::size_t(f)])
            out.append(f);
    }
    return out;
}

std::optional<std::int64_t> GalleryView::parseExifDateMs(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("([0-9]{4}):([0-9]{2}):([0-9]{2})\\s+([0-9]{2}):([0-9]{2}):([0-9]{2})"),
        // Any Unicode white space separates date and time, as trimmed() strips it.
        QRegularExpression::UseUnicodePropertiesOption);
    // The match is not anchored, so text around a "YYYY:MM:DD HH:MM:SS" group is allowed, and the
    // first such group is used.
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // Years before 1970 and months outside 1–12 are rejected. Day has only a lower bound, and
    // hours, minutes and seconds are not checked here.
    if (year <= 1969 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // mktime carries out-of-range fields into the next larger unit, in local time.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = m.captured(4).toInt();
    tm.tm_min = m.captured(5).toInt();
    tm.tm_sec = m.captured(6).toInt();
    // -1 lets mktime decide daylight saving for that local time. If mktime fails it returns -1,
    // which comes out as -1000 rather than nullopt.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return std::int64_t(t) * 1000;
}

} // namespace quilra
