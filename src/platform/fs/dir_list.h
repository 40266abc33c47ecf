#pragma once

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

} // namespace quilra
