/*
 * Remembers which path and edge-size pairs failed a fast decode, tied to the file's device, inode,
 * size and nanosecond modification time, so a file changed or replaced since then is tried again.
 * One process-wide record, guarded by a mutex, keeps at most `capacity` failures and drops the
 * oldest first.
 */
#include "failed_fast_decodes.h"

#include <QFile>

#include <optional>

namespace quilra {

namespace {

std::optional<FailedFastDecodes::FileVersion> versionOf(const QString& path)
{
    struct stat st = {};
    // When stat fails, remember stores nothing and contains answers false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FailedFastDecodes::FileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

} // namespace

bool FailedFastDecodes::FileVersion::operator==(const FileVersion& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
        && modified.tv_nsec == o.modified.tv_nsec;
}

void FailedFastDecodes::remember(const QString& path, int maxEdge)
{
    const std::optional<FileVersion> version = versionOf(path);
    if (!version)
        return;
    std::lock_guard lock(_mutex);
    // A repeated failure replaces the old entry, which refreshes its version and moves it to the
    // back of the queue.
    std::erase_if(_failures, [&](const Failure& f) { return f.path == path && f.maxEdge == maxEdge; });
    _failures.push_back({path, maxEdge, *version});
    while (_failures.size() > capacity)
        _failures.pop_front();
}

bool FailedFastDecodes::contains(const QString& path, int maxEdge) const
{
    const std::optional<FileVersion> version = versionOf(path);
    if (!version)
        return false;
    std::lock_guard lock(_mutex);
    for (const Failure& f : _failures) {
        if (f.path == path && f.maxEdge == maxEdge && f.version == *version)
            return true;
    }
    return false;
}

FailedFastDecodes& failedFastDecodes()
{
    static FailedFastDecodes record;
    return record;
}

} // namespace quilra
