/*
 * Stages bytes in the folder they are meant for and publishes them under a new name without ever
 * replacing an entry there; also creates folders and sweeps leftover staging files. StagedFile
 * first tries an unnamed O_TMPFILE file, which it links into place through its /proc name. Where
 * that is unsupported, it writes a hidden .part file with a random name and publishes it by
 * renameat2 with RENAME_NOREPLACE or, failing that, by link. Every publishing call goes through
 * the PublishCalls table that publishCalls() returns. After a successful publish the folder is
 * fsynced; the destructor removes whatever was staged and not published.
 */
#include "platform/fs/file_publish.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void fail(const QString& what, const QString& path, int err)
{
    // The message reads "<what> '<path>': <strerror text>", for example "Cannot create folder
    // '/x': Not a directory".
    throw FileSystemError(QStringLiteral("%1 '%2': %3").arg(what, path, errnoText(err)));
}

// Writes everything, then flushes it to disk; returns 0 or the errno of the failure.
int writeAllAndSync(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    // A short write advances done and loops for the rest, and EINTR retries without progress. A
    // zero-byte write is reported as EIO, so the loop cannot spin forever.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += n;
    }
    // The bytes reach the disk before the caller links or renames, so no name for them appears
    // while their content is still unwritten.
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

// Writes the bytes into the new file `fd` and closes it; returns 0 or the errno of the failure.
int fillAndClose(int fd, const QByteArray& bytes)
{
    int err = writeAllAndSync(fd, bytes);
    // A write error takes precedence; the errno of close is reported only when writing succeeded.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

bool unsupportedLink(int err)
{
    // File systems without hard links (FAT, some network and FUSE mounts) answer with one of these.
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EXDEV || err == EMLINK || err == ENOSYS;
}

bool unsupportedUnnamed(int err)
{
    // Kernels and file systems without O_TMPFILE (FAT, exFAT, many FUSE mounts).
    return err == EOPNOTSUPP || err == ENOTSUP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

int systemOpenUnnamed(const char* folder)
{
    // The folder itself is opened, and the new file gets no directory entry; the umask filters
    // mode 0666.
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Unprivileged processes cannot link a descriptor with AT_EMPTY_PATH; its /proc name works.
int systemLinkUnnamed(int fd, const char* path)
{
    // 64 bytes hold "/proc/self/fd/" plus the digits of any int descriptor.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    // AT_SYMLINK_FOLLOW makes linkat link the file that the /proc entry points to, not the /proc
    // entry itself.
    return ::linkat(AT_FDCWD, procPath, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int systemLinkNamed(const char* from, const char* to)
{
    return ::link(from, to);
}

int systemRenameNoReplace(const char* from, const char* to)
{
    // Fails with EEXIST instead of overwriting when `to` already exists.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

PublishCalls systemPublishCalls()
{
    return {systemOpenUnnamed, systemLinkUnnamed, systemLinkNamed, systemRenameNoReplace};
}

PublishCalls& publishCalls()
{
    // The function-local static is built from the system calls on first use and returned by
    // reference, so its members can be reassigned for the whole process.
    static PublishCalls calls = systemPublishCalls();
    return calls;
}

bool isPartName(const char* name, const char* prefix)
{
    static constexpr char suffix[] = ".part";
    // The name must be longer than prefix plus suffix. With ".quilra-export-" (15) and ".part"
    // (5), the 20-character ".quilra-export-.part" is rejected and the 21-character
    // ".quilra-export-a.part" is accepted.
    const std::size_t n = std::strlen(name), p = std::strlen(prefix), s = sizeof suffix - 1;
    return n > p + s && std::strncmp(name, prefix, p) == 0 && std::strcmp(name + n - s, suffix) == 0;
}

int removeStaleFilesOnce(const QString& folder, const std::function<bool(const char* name)>& isStaging)
{
    // The set lives for the whole process. The mutex makes the check-and-insert atomic across
    // threads, while the sweep itself runs outside the lock.
    static std::mutex mutex;
    static QSet<QString> swept;
    {
        const std::lock_guard lock(mutex);
        if (swept.contains(folder))
            return 0;
        // The folder is marked before the sweep, so a sweep is never repeated for it. Folders are
        // compared as strings, so two spellings of one folder are each swept once.
        swept.insert(folder);
    }
    return removeStaleFiles(folder, isStaging);
}

int removeStaleStagingFiles(const QString& folder)
{
    return removeStalePartFiles(folder, ".quilra-export-");
}

int removeStalePartFiles(const QString& folder, const char* prefix)
{
    return removeStaleFiles(folder, [prefix](const char* name) { return isPartName(name, prefix); });
}

int removeStaleFiles(const QString& folder, const std::function<bool(const char* name)>& isStaging)
{
    // A folder that cannot be opened counts as zero removed; per-entry failures below are skipped
    // the same way.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    // Only files last modified more than staleStagingSeconds ago go. With 3600, a file modified 59
    // minutes ago stays.
    const std::time_t cutoff = std::time(nullptr) - staleStagingSeconds;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isStaging(entry->d_name))
            continue;
        struct stat st = {};
        // The lookup is relative to the open folder and does not follow links. Symbolic links,
        // folders and other non-regular entries are kept, and an entry that vanished since readdir
        // is skipped.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_mtime >= cutoff)
            continue;
        // A failed unlink is ignored and not counted.
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

FileSystemError::FileSystemError(const QString& description) : std::runtime_error(description.toStdString()) {}

void makeFolders(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st = {};
    // An existing path is accepted only when it is a folder; anything else fails as ENOTDIR.
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            fail(QStringLiteral("Cannot create folder"), folder, ENOTDIR);
        return;
    }
    // Tries each prefix that ends before a '/', then the whole path. For "/a/b" that is "/a", then
    // "/a/b". Starting i at 1 means the leading "/" alone is never tried.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray prefix = native.left(i);
        // Skips prefixes that end in a slash, left by doubled or trailing slashes, such as "a/" in
        // "a//b".
        if (prefix.endsWith('/'))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int err = errno;
        // EEXIST is accepted when the entry is a folder, including one another process just made.
        // An existing non-folder is reported as ENOTDIR.
        if (err == EEXIST && ::stat(prefix.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        fail(QStringLiteral("Cannot create folder"), QFile::decodeName(prefix), err == EEXIST ? ENOTDIR : err);
    }
}

bool entryExists(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    // Any other error, such as EACCES on a parent, throws rather than answering false.
    if (errno == ENOENT)
        return false;
    fail(QStringLiteral("Cannot check file"), path, errno);
}

StagedFile::StagedFile(const QString& folder, QByteArray bytes) : _folder(folder), _bytes(std::move(bytes))
{
    // The sweep runs on every construction, not once per run.
    removeStaleStagingFiles(folder);
    const int fd = publishCalls().openUnnamed(QFile::encodeName(folder).constData());
    if (fd < 0) {
        const int err = errno;
        // Only errors that mean O_TMPFILE is unavailable fall back to a named file. Others, such
        // as EACCES or EROFS, throw.
        if (!unsupportedUnnamed(err))
            fail(QStringLiteral("Cannot write into folder"), folder, err);
        _stageNamed();
        return;
    }
    // The descriptor stays open: it is the only way to the file until it is linked.
    if (const int err = writeAllAndSync(fd, _bytes)) {
        ::close(fd);
        fail(QStringLiteral("Cannot write into folder"), folder, err);
    }
    // Stored only after a complete write, so the destructor never closes a descriptor that failed
    // here; in that case it was closed above.
    _unnamedFd = fd;
}

void StagedFile::_stageNamed()
{
    int fd = -1;
    // Up to 64 random 64-bit names, each printed as 16 zero-padded hexadecimal digits. Only a
    // clash (EEXIST) leads to another attempt.
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        const QString name = QStringLiteral(".quilra-export-%1.part")
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        _tempPath = _folder + QLatin1Char('/') + name;
        // O_CREAT with O_EXCL fails on any existing entry, a symbolic link included, so only a
        // file created here is written.
        fd = ::open(QFile::encodeName(_tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0666);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            // Cleared before throwing, so the destructor never unlinks a name this object did not
            // create.
            _tempPath.clear();
            fail(QStringLiteral("Cannot write into folder"), _folder, err);
        }
    }
    if (fd < 0) {
        _tempPath.clear();
        fail(QStringLiteral("Cannot write into folder"), _folder, EEXIST);
    }
    // A partly written staging file is removed right here. When this runs from the constructor, a
    // throw skips the destructor, which would otherwise remove it.
    if (const int err = fillAndClose(fd, _bytes)) {
        ::unlink(QFile::encodeName(_tempPath).constData());
        _tempPath.clear();
        fail(QStringLiteral("Cannot write into folder"), _folder, err);
    }
}

StagedFile::~StagedFile()
{
    // Closing the descriptor of a file that was never linked discards that file.
    if (_unnamedFd >= 0)
        ::close(_unnamedFd);
    // Empty after a successful rename. After a successful hard link it still names the staging
    // file, which goes here while the published name stays.
    if (!_tempPath.isEmpty())
        ::unlink(QFile::encodeName(_tempPath).constData());
}

bool StagedFile::publishAs(const QString& path)
{
    // A second call throws instead of publishing the same bytes under another name.
    if (_published)
        throw FileSystemError(QStringLiteral("Bad state: the file is already published"));
    // Each step returns unsupported to hand over to the next: unnamed link, then exclusive rename,
    // then hard link. Published or taken stops the chain.
    Outcome outcome = Outcome::unsupported;
    if (_unnamedFd >= 0) {
        outcome = _linkUnnamed(path);
        // When the outcome is taken, the unnamed file stays open, so a later call with another
        // name can still link it.
        if (outcome == Outcome::unsupported) {
            // An unnamed file that cannot be linked cannot be renamed either: stage it again
            // under a name.
            ::close(_unnamedFd);
            _unnamedFd = -1;
            // Restaging writes _bytes again into a new .part file and may throw.
            _stageNamed();
        }
    }
    if (outcome == Outcome::unsupported)
        outcome = _renameNoReplace(path);
    if (outcome == Outcome::unsupported)
        outcome = _link(path);
    if (outcome == Outcome::unsupported)
        throw FileSystemError(QStringLiteral("Cannot write file '%1': the folder allows neither hard links nor "
                                             "renaming without replacing")
                                  .arg(path));
    // When the name is taken, the staged bytes are kept, so the caller can try another name.
    if (outcome != Outcome::published)
        return false;
    _published = true;
    // The file now has a name, so its descriptor is no longer needed.
    if (_unnamedFd >= 0) {
        ::close(_unnamedFd);
        _unnamedFd = -1;
    }
    _syncFolder();
    return true;
}

StagedFile::Outcome StagedFile::_linkUnnamed(const QString& path)
{
    if (publishCalls().linkUnnamed(_unnamedFd, QFile::encodeName(path).constData()) == 0)
        return Outcome::published;
    const int err = errno;
    // EEXIST means an entry already holds the name, and nothing was created there.
    if (err == EEXIST)
        return Outcome::taken;
    if (unsupportedLink(err) || err == ENOENT) // ENOENT: no /proc to name the descriptor by
        return Outcome::unsupported;
    fail(QStringLiteral("Cannot write file"), path, err);
}

StagedFile::Outcome StagedFile::_link(const QString& path)
{
    if (publishCalls().linkNamed(QFile::encodeName(_tempPath).constData(), QFile::encodeName(path).constData()) == 0)
        return Outcome::published; // the staged name goes when the object does
    const int err = errno;
    if (err == EEXIST)
        return Outcome::taken;
    if (unsupportedLink(err))
        return Outcome::unsupported;
    fail(QStringLiteral("Cannot write file"), path, err);
}

StagedFile::Outcome StagedFile::_renameNoReplace(const QString& path)
{
    const QByteArray from = QFile::encodeName(_tempPath);
    if (publishCalls().renameNoReplace(from.constData(), QFile::encodeName(path).constData()) == 0) {
        // The rename moved the staged name, so the destructor has nothing left to unlink.
        _tempPath.clear();
        return Outcome::published;
    }
    const int err = errno;
    if (err == EEXIST)
        return Outcome::taken;
    // Only errors meaning the call or its flag is unavailable pass on to link; every other error
    // throws.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP)
        return Outcome::unsupported;
    fail(QStringLiteral("Cannot write file"), path, err);
}

void StagedFile::_syncFolder() const
{
    // Makes the new name itself durable; a folder that cannot be opened for this is no failure.
    const int fd = ::open(QFile::encodeName(_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace quilra
