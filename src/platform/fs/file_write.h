#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quilra {

// A file or folder that could not be written, created or removed; the description names
// the path and the reason.
class FileWriteError : public std::runtime_error {
public:
    // `action` completes "Cannot <action> '<path>': <reason>", e.g. "write file".
    FileWriteError(const QString& action, const QString& path, const QString& reason);
};

// Writes `bytes` to `path` through a temporary file beside it, flushed to disk and then
// renamed over `path`: a reader, or the next start after a crash, finds the old content or
// the new one, never a part. Throws FileWriteError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Creates `folder` with its parents when it does not exist. Throws FileWriteError.
void makeFolder(const QString& folder);

// Removes the file `path` (a link itself, never its target). Throws FileWriteError.
void removeFile(const QString& path);

} // namespace quilra
