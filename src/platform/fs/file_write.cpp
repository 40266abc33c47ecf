/*
 * Writes, creates and removes files and folders, turning each failure into a FileWriteError whose
 * message names the action and the path. writeFileAtomically goes through QSaveFile, which stages
 * the bytes and puts them in place only on commit.
 */
#include "platform/fs/file_write.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quilra {

FileWriteError::FileWriteError(const QString& action, const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot %1 '%2': %3").arg(action, path, reason).toStdString())
{
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString action = QStringLiteral("write file");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError(action, path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting, which discards the staged data and leaves the
        // target as it was.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWriteError(action, path, reason);
    }
    // commit() flushes the temporary file to disk before renaming it.
    if (!file.commit())
        throw FileWriteError(action, path, file.errorString());
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw FileWriteError(QStringLiteral("create folder"), folder, QStringLiteral("The folder could not be created"));
}

void removeFile(const QString& path)
{
    // unlink removes a symbolic link itself, never its target; strerror(errno) supplies the
    // reason.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw FileWriteError(QStringLiteral("delete file"), path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace quilra
