/*
 * Wraps QTemporaryDir, which deletes the folder when destroyed, and builds returned paths from its
 * canonical path.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace quilra::test {

TempDir::TempDir() : _dir(QDir::tempPath() + QStringLiteral("/quilra-test-XXXXXX"))
{
    if (!_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    _path = QFileInfo(_dir.path()).canonicalFilePath();
}

QString TempDir::file(const QString& relative) const
{
    return _path + QLatin1Char('/') + relative;
}

QString TempDir::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    // Missing parent folders are created first; a failed open or short write throws.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return p;
}

QString TempDir::mkdir(const QString& relative) const
{
    const QString p = file(relative);
    // The result of mkpath is not checked; the path is returned either way.
    QDir().mkpath(p);
    return p;
}

} // namespace quilra::test
