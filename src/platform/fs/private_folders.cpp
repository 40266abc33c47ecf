/*
 * Checks and creates chains of folders that only the effective user owns and may write into.
 * chainUpTo lists the folders from one folder up to a top folder, and notPrivate tests a single
 * folder with stat. preparePrivateFolders creates the chain from the top down, checks each folder,
 * and tightens those below the top to 0700.
 */
#include "platform/fs/private_folders.h"

#include "platform/fs/file_write.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why `folder` is not private, none when it is; `mode` receives its permissions.
std::optional<QString> notPrivate(const QString& folder, mode_t* mode = nullptr)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return errnoText();
    if (mode)
        *mode = st.st_mode & 07777;
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("Not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The folder belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("Others may write into the folder");
    return std::nullopt;
}

// `folder` and the folders above it up to `top`, `top` last; only `folder` when it does not
// lie below `top`.
QStringList chainUpTo(const QString& top, const QString& folder)
{
    QStringList chain{folder};
    // Matching is by string prefix. For top /c and folder /c/t/large the chain is /c/t/large,
    // /c/t, /c. A folder outside /c stays alone, and arePrivateFolders then rejects it.
    while (chain.last() != top && chain.last().startsWith(top + QLatin1Char('/')))
        chain.append(QFileInfo(chain.last()).absolutePath());
    return chain;
}

void makeFolderChain(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder)
        makeFolderChain(parent);
    // Parents are made first by recursion; EEXIST covers a folder created in the meantime.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw FileWriteError(QStringLiteral("create folder"), folder, errnoText());
}

} // namespace

bool isPrivateFolder(const QString& folder)
{
    return !notPrivate(folder);
}

bool arePrivateFolders(const QString& top, const QString& folder)
{
    const QStringList chain = chainUpTo(top, folder);
    if (chain.last() != top)
        return false;
    for (const QString& f : chain) {
        if (!isPrivateFolder(f))
            return false;
    }
    return true;
}

void preparePrivateFolders(const QString& top, const QString& folder)
{
    const QStringList chain = chainUpTo(top, folder);
    // Folders above top are created with 0700 when missing but are not checked.
    makeFolderChain(QFileInfo(chain.last()).absolutePath());
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        const QByteArray native = QFile::encodeName(*it);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw FileWriteError(QStringLiteral("create folder"), *it, errnoText());
        mode_t mode = 0;
        if (const std::optional<QString> reason = notPrivate(*it, &mode))
            throw FileWriteError(QStringLiteral("write into folder"), *it, *reason);
        // top is checked but keeps its mode. Below it, any mode other than exactly 0700, even
        // 0500, is reset.
        if (*it != top && mode != 0700 && ::chmod(native.constData(), 0700) != 0)
            throw FileWriteError(QStringLiteral("write into folder"), *it, errnoText());
    }
}

} // namespace quilra
