#include "platform/fs/file_publish.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    throw FileSystemError(QStringLiteral("%1 '%2': %3").arg(what, path, errnoText(err)));
}

// Writes everything, then flushes it to disk; returns 0 or the errno of the failure.
int writeAllAndSync(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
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
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

// Writes the bytes into the new file `fd` and closes it; returns 0 or the errno of the failure.
int fillAndClose(int fd, const QByteArray& bytes)
{
    int err = writeAllAndSync(fd, bytes);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

bool unsupportedLink(int err)
{
    // File systems without hard links (FAT, some network and FUSE mounts) answer with one of these.
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EXDEV || err == EMLINK || err == ENOSYS;
}

} // namespace

FileSystemError::FileSystemError(const QString& description) : std::runtime_error(description.toStdString()) {}

void makeFolders(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st = {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            fail(QStringLiteral("Cannot create folder"), folder, ENOTDIR);
        return;
    }
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray prefix = native.left(i);
        if (prefix.endsWith('/'))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int err = errno;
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
    if (errno == ENOENT)
        return false;
    fail(QStringLiteral("Cannot check file"), path, errno);
}

StagedFile::StagedFile(const QString& folder, QByteArray bytes) : _folder(folder), _bytes(std::move(bytes))
{
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        const QString name = QStringLiteral(".quilra-export-%1.part")
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        _tempPath = folder + QLatin1Char('/') + name;
        fd = ::open(QFile::encodeName(_tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0666);
        if (fd < 0 && errno != EEXIST)
            fail(QStringLiteral("Cannot write into folder"), folder, errno);
    }
    if (fd < 0)
        fail(QStringLiteral("Cannot write into folder"), folder, EEXIST);
    if (const int err = fillAndClose(fd, _bytes)) {
        ::unlink(QFile::encodeName(_tempPath).constData());
        _tempPath.clear();
        fail(QStringLiteral("Cannot write into folder"), folder, err);
    }
}

StagedFile::~StagedFile()
{
    if (!_tempPath.isEmpty())
        ::unlink(QFile::encodeName(_tempPath).constData());
}

bool StagedFile::publishAs(const QString& path)
{
    if (_published)
        throw FileSystemError(QStringLiteral("Bad state: the file is already published"));
    Outcome outcome = _link(path);
    if (outcome == Outcome::unsupported)
        outcome = _renameNoReplace(path);
    if (outcome == Outcome::unsupported)
        outcome = _createExclusive(path) ? Outcome::published : Outcome::taken;
    if (outcome != Outcome::published)
        return false;
    _published = true;
    _syncFolder();
    return true;
}

StagedFile::Outcome StagedFile::_link(const QString& path)
{
    if (::link(QFile::encodeName(_tempPath).constData(), QFile::encodeName(path).constData()) == 0)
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
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(path).constData(), RENAME_NOREPLACE) == 0) {
        _tempPath.clear();
        return Outcome::published;
    }
    const int err = errno;
    if (err == EEXIST)
        return Outcome::taken;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP)
        return Outcome::unsupported;
    fail(QStringLiteral("Cannot write file"), path, err);
}

bool StagedFile::_createExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(QStringLiteral("Cannot write file"), path, errno);
    }
    if (const int err = fillAndClose(fd, _bytes)) {
        ::unlink(native.constData()); // this call created it, so nothing of anyone else's goes
        fail(QStringLiteral("Cannot write file"), path, err);
    }
    return true;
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
