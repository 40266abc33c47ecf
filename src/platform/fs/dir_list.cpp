/*
 * Lists a folder with std::filesystem, converting names through Qt's file-name encoding, and keeps
 * only the regular files and folders seen without following links. Errors are carried as error
 * codes and thrown as FolderListError after the iterator's scope ends, so the folder is closed
 * first.
 */
#include "platform/fs/dir_list.h"

#include <QFile>

#include <filesystem>
#include <optional>
#include <system_error>

namespace quilra {

namespace fs = std::filesystem;

FolderListError::FolderListError(const QString& folder, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot list folder '%1': %2").arg(folder, reason).toStdString())
{
}

QList<DirEntry> listDirEntries(const QString& folder)
{
    const fs::path dir(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    // A missing folder gives an empty list, not an error; any other failure of status is thrown.
    if (st.type() == fs::file_type::not_found)
        return {};
    if (ec)
        throw FolderListError(folder, QString::fromStdString(ec.message()));

    QList<DirEntry> entries;
    std::optional<std::error_code> failure;
    {
        fs::directory_iterator it(dir, ec);
        // increment(ec) reports a failure in ec instead of throwing, and the loop condition stops
        // on it.
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code entryError;
            const fs::file_status entry = it->symlink_status(entryError);
            if (entryError) {
                // Removed between reading the folder and looking at the entry.
                if (entry.type() == fs::file_type::not_found)
                    continue;
                ec = entryError;
                break;
            }
            // symlink_status reports a link as a link, neither a folder nor a regular file, so
            // links are skipped.
            const bool isFolder = fs::is_directory(entry);
            if (isFolder || fs::is_regular_file(entry))
                entries.append(DirEntry{QFile::decodeName(it->path().filename().native().c_str()), isFolder});
        }
        if (ec)
            failure = ec;
    }
    // Thrown only here, after the iterator's block, so the listing is closed before the exception
    // leaves.
    if (failure)
        throw FolderListError(folder, QString::fromStdString(failure->message()));
    return entries;
}

QStringList listRegularFileNames(const QString& folder)
{
    QStringList names;
    for (const DirEntry& entry : listDirEntries(folder)) {
        if (!entry.isFolder)
            names.append(entry.name);
    }
    return names;
}

} // namespace quilra
