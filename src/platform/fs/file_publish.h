#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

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

// The system calls that publish a staged file; tests replace them to take the fallbacks.
// Each returns 0 (or a descriptor) on success and -1 with errno set on failure.
struct PublishCalls {
    int (*openUnnamed)(const char* folder);               // an unnamed file in `folder` (O_TMPFILE)
    int (*linkUnnamed)(int fd, const char* path);         // gives the unnamed file `fd` a name
    int (*linkNamed)(const char* from, const char* to);   // link(2)
    int (*renameNoReplace)(const char* from, const char* to);
};
PublishCalls& publishCalls();
PublishCalls systemPublishCalls();

// Named staging files older than this are left over from a killed writer (an export, a
// cache write) and are removed before the next write into their folder.
constexpr int staleStagingSeconds = 3600;

// Removes `.quilra-export-*.part` files older than staleStagingSeconds from `folder`;
// returns how many went. Never fails.
int removeStaleStagingFiles(const QString& folder);

// The same for the regular files named `<prefix>*.part` (an empty prefix: every `*.part`
// file) of a folder only this application writes into.
int removeStalePartFiles(const QString& folder, const char* prefix);

// The same for the regular files of `folder` whose names `isStaging` accepts.
int removeStaleFiles(const QString& folder, const std::function<bool(const char* name)>& isStaging);

// removeStaleFiles the first time in this run that it is asked for `folder` (a cache
// folder, swept before the run's first write into it), else nothing.
int removeStaleFilesOnce(const QString& folder, const std::function<bool(const char* name)>& isStaging);

// True for `<prefix>*.part` names (an empty prefix: every `*.part` name).
bool isPartName(const char* name, const char* prefix);

// The bytes of a new file, staged in the folder they are meant for and flushed to disk,
// then published under a name of that folder without ever replacing an entry there. The
// staged file has no name where the file system allows (O_TMPFILE, published by linking),
// so nothing is left behind even when the process is killed; elsewhere (FAT and exFAT
// cards) it is a hidden `.quilra-export-*.part` file, published by an exclusive rename.
// Whatever was staged and not published is removed when the object goes away; the bytes
// are never written under the final name directly.
class StagedFile {
public:
    // Writes and flushes the bytes. Throws FileSystemError.
    StagedFile(const QString& folder, QByteArray bytes);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Publishes the staged bytes as `path`, a name inside the folder. False when an entry
    // already holds that name; throws FileSystemError on any other failure (a folder that
    // allows neither way of publishing among them), leaving nothing under `path`. Only one
    // publish succeeds.
    bool publishAs(const QString& path);

private:
    enum class Outcome { published, taken, unsupported };
    void _stageNamed();
    Outcome _linkUnnamed(const QString& path);
    Outcome _link(const QString& path);
    Outcome _renameNoReplace(const QString& path);
    void _syncFolder() const;

    QString _folder;
    int _unnamedFd = -1;
    QString _tempPath;
    QByteArray _bytes;
    bool _published = false;
};

} // namespace quilra
