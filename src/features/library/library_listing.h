#pragma once

#include "domain/library_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace quilra {

// What one folder of the library holds.
struct LibraryListing {
    QList<GalleryEntry> folders; // sorted by lower-cased name
    QList<GalleryEntry> images;  // in the file system's order

    bool operator==(const LibraryListing&) const = default;
};

// Blocking: run these on the worker pool.

// The folder's direct subfolders and image files, skipping hidden entries and links; none
// when the folder does not exist. Listing errors are thrown (FolderListError).
std::optional<LibraryListing> listLibraryFolder(const QString& folder);

// The folder's direct subfolders as in listLibraryFolder; empty when it does not exist.
QList<GalleryEntry> listSubfolderEntries(const QString& folder);

// Whether the path names an existing folder (following a link to one).
bool folderExists(const QString& path);

// The path made absolute and cleaned: "/a/b/" and "/a/./b" both give "/a/b".
QString normalizedFolderPath(const QString& path);
// The parent folder of a normalised path; the root is its own parent.
QString parentFolderPath(const QString& path);
// Whether `path` is `ancestor` or lies inside it, comparing whole path components.
bool isSameOrInside(const QString& path, const QString& ancestor);
// The normalised path and each of its ancestors up to the root, root first.
QStringList folderBreadcrumbs(const QString& path);

} // namespace quilra
