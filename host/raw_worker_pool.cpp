#include "raw_worker_pool.h"

#include "raw_worker_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quilra {

namespace {

// CPU time (user and system) a process has used so far; none when it cannot be read.
std::optional<std::chrono::milliseconds> cpuTimeOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses: fields count from its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const long long ticks = fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
    return std::chrono::milliseconds(ticks * 1000 / std::max(1L, ticksPerSecond));
}

// How the wait for an answer ended: `overran` when the worker was stopped while computing.
enum class Wait { answered, overran, stalled, broken };

// Waits for the worker's answer to begin. The deadline counts the worker's CPU time, so
// that a busy machine does not fail decodes that are merely slow, while a decoder stuck in
// a loop is stopped; a worker that waits without computing is stopped after four times
// the deadline.
Wait awaitAnswer(int fd, pid_t pid, std::chrono::milliseconds deadline)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::optional<std::chrono::milliseconds> cpuAtStart = cpuTimeOf(pid);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, 50);
        if (rc > 0)
            return Wait::answered;
        if (rc < 0 && errno != EINTR)
            return Wait::broken;
        const auto wall = Clock::now() - start;
        const std::optional<std::chrono::milliseconds> cpu = cpuTimeOf(pid);
        if (wall > 4 * deadline) {
            // One that computed for a good part of its deadline meanwhile is a decoder stuck
            // in a loop on a busy machine rather than one waiting for a slow disk.
            const bool computing = cpu && cpuAtStart && *cpu - *cpuAtStart >= deadline / 4;
            return computing ? Wait::overran : Wait::stalled;
        }
        if (!cpu || !cpuAtStart) {
            if (wall > deadline)
                return Wait::stalled; // no CPU figures: wall time decides
        } else if (*cpu - *cpuAtStart > deadline) {
            return Wait::overran;
        }
    }
}

// The worker's end of the socket, as its program expects it.
constexpr int workerFd = 3;

const char* const workerProgram = "quilra-raw-worker";

constexpr std::chrono::milliseconds minimumTransfer{2000};

std::mutex& deadlineMutex()
{
    static std::mutex m;
    return m;
}

RawWorkerDeadlines& deadlines()
{
    static RawWorkerDeadlines d;
    return d;
}

} // namespace

RawWorkerPool::RawWorkerPool(int maxWorkers) : _maxWorkers(std::max(1, maxWorkers)) {}

RawWorkerPool::~RawWorkerPool()
{
    for (Worker& w : _idle)
        stop(w);
}

void RawWorkerPool::setExecutable(const QString& path)
{
    std::vector<Worker> old;
    {
        std::lock_guard lock(_mutex);
        _executable = path;
        old.swap(_idle);
        _running -= int(old.size());
    }
    _freed.notify_all();
    for (Worker& w : old)
        stop(w);
}

QString RawWorkerPool::executable() const
{
    std::lock_guard lock(_mutex);
    return _executable;
}

std::optional<QByteArray> RawWorkerPool::call(const QByteArray& request, std::chrono::milliseconds deadline,
                                              bool* overran)
{
    if (overran)
        *overran = false;
    // An idle worker that died meanwhile refuses the request: one fresh worker gets it then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Worker> worker = acquire();
        if (!worker)
            return std::nullopt;
        if (!rawworker::writeFrame(worker->fd, request)) {
            discard(*worker);
            continue;
        }
        std::optional<QByteArray> answer;
        const Wait wait = awaitAnswer(worker->fd, worker->pid, deadline);
        if (wait == Wait::answered) {
            // The answer has begun: the rest is only copying.
            answer = rawworker::readFrame(worker->fd, std::chrono::steady_clock::now() + std::max(deadline, minimumTransfer));
        }
        if (overran)
            *overran = wait == Wait::overran;
        if (answer)
            release(std::move(*worker));
        else
            discard(*worker); // overran, died or broke the protocol: never reused
        return answer;
    }
    return std::nullopt;
}

std::optional<RawWorkerPool::Worker> RawWorkerPool::acquire()
{
    QString executable;
    {
        std::unique_lock lock(_mutex);
        _freed.wait(lock, [&] { return !_idle.empty() || _running < _maxWorkers; });
        if (!_idle.empty()) {
            Worker w = std::move(_idle.back());
            _idle.pop_back();
            return w;
        }
        ++_running;
        executable = _executable;
    }
    std::optional<Worker> w = spawn(executable);
    if (!w) {
        {
            std::lock_guard lock(_mutex);
            --_running;
        }
        _freed.notify_one();
    }
    return w;
}

void RawWorkerPool::release(Worker worker)
{
    {
        std::lock_guard lock(_mutex);
        if (worker.executable == _executable) {
            _idle.push_back(std::move(worker));
            worker = {};
        } else {
            --_running;
        }
    }
    _freed.notify_one();
    if (worker.pid > 0)
        stop(worker);
}

void RawWorkerPool::discard(Worker& worker)
{
    stop(worker);
    {
        std::lock_guard lock(_mutex);
        --_running;
    }
    _freed.notify_one();
}

std::optional<RawWorkerPool::Worker> RawWorkerPool::spawn(const QString& executable)
{
    static std::atomic<bool> warned{false};
    if (executable.isEmpty()) {
        if (!warned.exchange(true))
            qWarning("RAW decoding is unavailable: %s was not found", workerProgram);
        return std::nullopt;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::nullopt;
    // dup2 onto the same number would keep close-on-exec, so the child's end must differ.
    if (fds[1] == workerFd) {
        const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, workerFd + 1);
        ::close(fds[1]);
        fds[1] = moved;
        if (moved < 0) {
            ::close(fds[0]);
            return std::nullopt;
        }
    }
    const QByteArray program = QFile::encodeName(executable);
    const QByteArray fdText = QByteArray::number(workerFd);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--fd"),
                    const_cast<char*>(fdText.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], workerFd);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (!warned.exchange(true))
            qWarning("RAW decoding is unavailable: %s could not be started", workerProgram);
        return std::nullopt;
    }
    return Worker{pid, fds[0], executable};
}

void RawWorkerPool::stop(Worker& worker)
{
    if (worker.fd >= 0)
        ::close(worker.fd);
    if (worker.pid > 0) {
        ::kill(worker.pid, SIGKILL);
        while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    worker = {};
}

QString defaultRawWorkerExecutable()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QLatin1String(workerProgram)),
                                     here.filePath(QLatin1String("../") + QLatin1String(workerProgram))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

RawWorkerPool& rawDecodeWorkers()
{
    static RawWorkerPool* pool = [] {
        auto* p = new RawWorkerPool(std::max(1, QThread::idealThreadCount()));
        p->setExecutable(defaultRawWorkerExecutable());
        return p;
    }();
    return *pool;
}

RawWorkerPool& rawExifWorkers()
{
    static RawWorkerPool* pool = [] {
        auto* p = new RawWorkerPool(2);
        p->setExecutable(defaultRawWorkerExecutable());
        return p;
    }();
    return *pool;
}

void setRawWorkerExecutable(const QString& path)
{
    rawDecodeWorkers().setExecutable(path);
    rawExifWorkers().setExecutable(path);
}

RawWorkerDeadlines rawWorkerDeadlines()
{
    std::lock_guard lock(deadlineMutex());
    return deadlines();
}

void setRawWorkerDeadlines(const RawWorkerDeadlines& d)
{
    std::lock_guard lock(deadlineMutex());
    deadlines() = d;
}

} // namespace quilra
