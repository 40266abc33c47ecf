/*
 * Finds the shared fixtures folder and files inside it, returning an empty string rather than an
 * error for whatever is absent.
 */
#include "support/fixtures.h"

#include <QDir>
#include <QFileInfo>

namespace quilra::test {

QString fixturesDir()
{
    QString dir = qEnvironmentVariable("QUILRA_FIXTURES");
    if (dir.isEmpty())
        dir = QStringLiteral(QUILRA_SOURCE_DIR "/../shared/fixtures");
    QFileInfo info(dir);
    // The canonical path resolves symlinks and the ".." in the default location.
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QString fixturePath(const QString& relative)
{
    const QString dir = fixturesDir();
    if (dir.isEmpty())
        return {};
    QFileInfo info(dir + QLatin1Char('/') + relative);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace quilra::test
