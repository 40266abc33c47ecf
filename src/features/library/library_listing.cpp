/*
 * Lists library folders from the file system as gallery entries and does the path arithmetic for
 * folders. Each listing skips names that start with a dot, builds child paths by joining with a
 * single slash, and sorts folders by lower-cased name while leaving images in listing order. The
 * path helpers work on strings, apart from the absolute-path and existence checks made through
 * QFileInfo.
 */
#include "features/library/library_listing.h"

#include "data/file_access.h"
#include "platform/fs/dir_list.h"
#include "platform/fs/file_read.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quilra {

namespace {

QString lowerExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot and is lower-cased: "IMG.JPG" gives ".jpg".
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString childPath(const QString& folder, const QString& name)
{
    // A folder that already ends in a slash, such as the root "/", gets no second one: "/" and "a"
    // give "/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void sortByLowerName(QList<GalleryEntry>& entries)
{
    // Each key is lowered once per entry instead of in every comparison; stable_sort keeps names
    // that differ only in case in their listing order.
    QList<std::pair<QString, GalleryEntry>> keyed;
    keyed.reserve(entries.size());
    for (GalleryEntry& e : entries)
        keyed.append({e.name.toLower(), std::move(e)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.clear();
    for (auto& [key, e] : keyed)
        entries.append(std::move(e));
}

GalleryEntry folderEntry(const QString& folder, const QString& name)
{
    return GalleryEntry{childPath(folder, name), name, GalleryEntryKind::folder, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

std::optional<LibraryListing> listLibraryFolder(const QString& folder)
{
    if (!folderExists(folder))
        return std::nullopt;
    LibraryListing listing;
    for (const DirEntry& entry : listDirEntries(folder)) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isFolder) {
            listing.folders.append(folderEntry(folder, entry.name));
        } else if (FileAccess::imageExtensions.contains(lowerExtension(entry.name))) {
            const QString path = childPath(folder, entry.name);
            // Each image's modification time is read while listing, which is one extra file query
            // per image.
            listing.images.append(GalleryEntry{path, entry.name, GalleryEntryKind::image, modifiedMs(path), std::nullopt,
                                               std::nullopt});
        }
    }
    sortByLowerName(listing.folders);
    return listing;
}

QList<GalleryEntry> listSubfolderEntries(const QString& folder)
{
    if (!folderExists(folder))
        return {};
    QList<GalleryEntry> folders;
    for (const DirEntry& entry : listDirEntries(folder)) {
        if (entry.isFolder && !entry.name.startsWith(QLatin1Char('.')))
            folders.append(folderEntry(folder, entry.name));
    }
    sortByLowerName(folders);
    return folders;
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString normalizedFolderPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentFolderPath(const QString& path)
{
    return QFileInfo(path).path();
}

bool isSameOrInside(const QString& path, const QString& ancestor)
{
    if (path == ancestor)
        return true;
    // An ancestor ending in a slash, such as the root, already ends at a component boundary.
    if (ancestor.endsWith(QLatin1Char('/')))
        return path.startsWith(ancestor);
    // The character after the prefix must be a slash, so "/a/bc" is not inside "/a/b" while
    // "/a/b/c" is.
    return path.startsWith(ancestor) && path.size() > ancestor.size() && path[ancestor.size()] == QLatin1Char('/');
}

QStringList folderBreadcrumbs(const QString& path)
{
    QStringList chain;
    QString current = normalizedFolderPath(path);
    for (;;) {
        chain.prepend(current);
        const QString parent = parentFolderPath(current);
        // The root is its own parent, which ends the loop; "/a/b" gives "/", "/a", "/a/b".
        if (parent == current)
            break;
        current = parent;
    }
    return chain;
}

} // namespace quilra
