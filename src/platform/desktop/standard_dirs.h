#pragma once

#include <QString>

namespace quilra {

// The per-user folders the application reads and writes. Tests install their own.
class StandardDirs {
public:
    virtual ~StandardDirs() = default;

    // The application's own data folder (settings excepted): watermark library, preview cache.
    virtual QString appSupportDir() const = 0;
    // The user's Documents and Downloads folders; empty when the desktop defines none.
    virtual QString documentsDir() const = 0;
    virtual QString downloadsDir() const = 0;

    // The folders in force: the installed override, else the system's (QStandardPaths).
    static const StandardDirs& current();
    // Installs an override (not owned; nullptr restores the system's).
    static void setOverride(const StandardDirs* dirs);
};

// Fixed folders, for tests.
class FixedStandardDirs final : public StandardDirs {
public:
    FixedStandardDirs(QString appSupport, QString documents, QString downloads)
        : _appSupport(std::move(appSupport)), _documents(std::move(documents)), _downloads(std::move(downloads))
    {
    }
    QString appSupportDir() const override { return _appSupport; }
    QString documentsDir() const override { return _documents; }
    QString downloadsDir() const override { return _downloads; }

private:
    QString _appSupport, _documents, _downloads;
};

} // namespace quilra
