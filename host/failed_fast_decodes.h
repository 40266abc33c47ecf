#pragma once

#include <QString>

#include <deque>
#include <mutex>
#include <sys/stat.h>

namespace quilra {

// The files whose fast decode failed, each at the size it was asked for, as long as the
// file is unchanged. The full order runs no decoder the fast order has not already run at
// that size (LibRaw's rendering and its embedded preview, or the plain image decoders), so
// after a failed fast attempt (a decoder that gave nothing, LibRaw refusing the file, or a
// worker stopped while computing) a full attempt could only fail again, at the cost of its
// much longer deadline. Thread-safe; keeps the most recent failures only.
class FailedFastDecodes {
public:
    static constexpr std::size_t capacity = 64;

    void remember(const QString& path, int maxEdge);
    // True when the file, unchanged since, failed a fast decode at `maxEdge`.
    bool contains(const QString& path, int maxEdge) const;

    // A file as it is now: the same path with other contents is another file.
    struct FileVersion {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};

        bool operator==(const FileVersion& o) const;
    };

private:
    struct Failure {
        QString path;
        int maxEdge = 0;
        FileVersion version;
    };

    mutable std::mutex _mutex;
    std::deque<Failure> _failures;
};

// The host's one record, shared by the decode pool's threads.
FailedFastDecodes& failedFastDecodes();

} // namespace quilra
