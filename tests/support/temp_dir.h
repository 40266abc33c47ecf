#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quilra::test {

// A fresh folder removed with its contents when the object goes away.
class TempDir {
public:
    TempDir();

    const QString& path() const { return _path; }
    // The absolute path of `relative` inside the folder.
    QString file(const QString& relative) const;
    // Writes `bytes` to `relative` (creating parent folders) and returns its path.
    QString write(const QString& relative, const QByteArray& bytes) const;
    // Creates the folder `relative` and returns its path.
    QString mkdir(const QString& relative) const;

private:
    QTemporaryDir _dir;
    QString _path;
};

} // namespace quilra::test
