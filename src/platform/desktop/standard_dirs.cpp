/*
 * Gives the app one process-wide place to get its per-user folders: current() returns the
 * installed override if there is one, else a system instance backed by QStandardPaths.
 */
#include "platform/desktop/standard_dirs.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>

namespace quilra {

namespace {

class SystemStandardDirs final : public StandardDirs {
public:
    QString appSupportDir() const override
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QString documentsDir() const override { return userDir(QStandardPaths::DocumentsLocation); }
    QString downloadsDir() const override { return userDir(QStandardPaths::DownloadLocation); }

private:
    // XDG falls back to $HOME for an unset user folder; that is no Downloads folder.
    static QString userDir(QStandardPaths::StandardLocation which)
    {
        const QString dir = QStandardPaths::writableLocation(which);
        // An empty location, or one equal to the home folder, comes back as an empty string, so
        // callers never get $HOME as a user folder.
        if (dir.isEmpty() || QDir(dir) == QDir::home())
            return {};
        return dir;
    }
};

// Holds a borrowed pointer; the atomic load and store keep setOverride and current from racing on
// the pointer itself.
std::atomic<const StandardDirs*> g_override{nullptr};

} // namespace

const StandardDirs& StandardDirs::current()
{
    // This is built on the first call, and a function-local static is initialised only once, even
    // if the first calls run at the same time.
    static const SystemStandardDirs system;
    const StandardDirs* o = g_override.load();
    return o ? *o : system;
}

void StandardDirs::setOverride(const StandardDirs* dirs)
{
    g_override.store(dirs);
}

} // namespace quilra
