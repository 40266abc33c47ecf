#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace quilra {

// A folder whose entries could not be listed; the description names the folder and the reason.
class FolderListError : public std::runtime_error {
public:
    FolderListError(const QString& folder, const QString& reason);
};

// The names of the regular files directly inside `folder`, in the file system's order.
// Subfolders are not entered and symbolic links are not followed: a link is never taken
// for a file. A folder that does not exist gives an empty list; any other failure ends
// the listing, closes it and then throws FolderListError.
QStringList listRegularFileNames(const QString& folder);

// One entry of a folder listing: a regular file or a folder (never a link to either).
struct DirEntry {
    QString name;
    bool isFolder = false;

    bool operator==(const DirEntry&) const = default;
};

// The regular files and folders directly inside `folder`, in the file system's order, on
// the same terms as listRegularFileNames: links are skipped, a missing folder gives an
// empty list, any other failure closes the listing and throws FolderListError.
QList<DirEntry> listDirEntries(const QString& folder);

} // namespace quilra
