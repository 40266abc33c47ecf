/*
 * Recognises photos whose listed name lost bytes that were not UTF-8, and gives the text shown for
 * them.
 */
#include "features/library/unreadable_name.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quilra {

QString unreadableNameMessage()
{
    return QStringLiteral("This file's name isn't valid UTF-8; rename it to open it.");
}

bool hasUnreadableName(const QString& path)
{
    if (!QFileInfo(path).fileName().contains(QChar::ReplacementCharacter))
        return false;
    struct stat st {};
    // A name that truly contains the replacement character is still found by lstat and counts as
    // readable.
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

} // namespace quilra
