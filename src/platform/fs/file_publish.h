#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quilra {

// A file-system operation that failed; the description names the path and the reason.
class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(const QString& description);
};

// Creates `folder` and its missing parents. Throws FileSystemError.
void makeFolders(const QString& folder);

// True when a directory entry of any kind holds `path`, a dangling symbolic link included
// (links are not followed). Throws FileSystemError when the test itself fails.
bool entryExists(const QString& path);

// The bytes of a new file, staged in a hidden temporary file of the folder they are meant
// for and flushed to disk, then published under a name of that folder without ever
// replacing an entry there. Whatever was staged and not published is removed when the
// object goes away, so a failure never leaves a partial file under a real name.
class StagedFile {
public:
    // Writes and flushes the bytes. Throws FileSystemError.
    StagedFile(const QString& folder, QByteArray bytes);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Publishes the staged bytes as `path`, a name inside the folder. False when an entry
    // already holds that name; throws FileSystemError on any other failure, leaving nothing
    // under `path`. Only one publish succeeds.
    bool publishAs(const QString& path);

private:
    enum class Outcome { published, taken, unsupported };
    Outcome _link(const QString& path);
    Outcome _renameNoReplace(const QString& path);
    bool _createExclusive(const QString& path);
    void _syncFolder() const;

    QString _folder;
    QString _tempPath;
    QByteArray _bytes;
    bool _published = false;
};

} // namespace quilra
