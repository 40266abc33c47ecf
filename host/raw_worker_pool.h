#pragma once

// Camera RAW decoders can loop for ever or crash on damaged files, so the host's decodes
// and EXIF reads run in worker processes (the `quilra-raw-worker` program beside the host).
// A pool keeps up to a fixed number of them; each request has a deadline, and a worker that
// overruns it, dies or answers nonsense is killed and replaced by a fresh one on demand.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace quilra {

class RawWorkerPool {
public:
    explicit RawWorkerPool(int maxWorkers);
    ~RawWorkerPool();
    RawWorkerPool(const RawWorkerPool&) = delete;
    RawWorkerPool& operator=(const RawWorkerPool&) = delete;

    // Sends one request frame and returns the answer frame; none when no worker could be
    // started, or the worker died, broke the protocol or used more than `deadline` of CPU
    // time (or four times it of wall time) before answering. Blocks the calling thread.
    // `overran`, when given, tells whether the worker was stopped while computing: for its
    // CPU time, or for the wall time after computing a quarter of its deadline or more.
    std::optional<QByteArray> call(const QByteArray& request, std::chrono::milliseconds deadline,
                                   bool* overran = nullptr);

    // The program started for new workers; idle workers of the previous one are stopped.
    void setExecutable(const QString& path);
    QString executable() const;

private:
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        QString executable;
    };

    std::optional<Worker> acquire();
    void release(Worker worker);
    void discard(Worker& worker);
    static std::optional<Worker> spawn(const QString& executable);
    static void stop(Worker& worker);

    const int _maxWorkers;
    mutable std::mutex _mutex;
    std::condition_variable _freed;
    std::vector<Worker> _idle;
    int _running = 0;
    QString _executable;
};

// Deadlines of one request, in the worker's CPU time; tests shorten them.
struct RawWorkerDeadlines {
    std::chrono::milliseconds full{15000};
    std::chrono::milliseconds fast{5000};
    std::chrono::milliseconds exif{5000};
};

// The host's two pools: decodes (at most one worker per core) and EXIF reads (a small pool
// of their own, so that they never wait behind full decodes).
RawWorkerPool& rawDecodeWorkers();
RawWorkerPool& rawExifWorkers();

// The worker program: `quilra-raw-worker` beside the running program, else one folder up
// (test and benchmark programs live in sub-folders of the build folder).
QString defaultRawWorkerExecutable();
void setRawWorkerExecutable(const QString& path);

RawWorkerDeadlines rawWorkerDeadlines();
void setRawWorkerDeadlines(const RawWorkerDeadlines& deadlines);

} // namespace quilra
