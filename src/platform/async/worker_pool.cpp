/*
 * Owns the two process-wide thread pools and runs row kernels across the kernel pool. parallelRows
 * splits the rows into chunks that helper tasks and the calling thread claim from a shared atomic
 * counter, then waits until every chunk is counted done. A thread-local flag, set inside kernel
 * tasks and while the caller works, makes nested calls run serially. parallelInTurn is built on
 * parallelRows and hands out items one at a time from its own counter.
 */
#include "platform/async/worker_pool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quilra {

namespace {

QThreadPool* makePool(const char* name, int threads)
{
    auto* pool = new QThreadPool();
    pool->setObjectName(QString::fromLatin1(name));
    pool->setMaxThreadCount(std::max(1, threads));
    pool->setExpiryTimeout(30000);
    return pool;
}

// Set on kernel-pool threads so that nested parallelRows calls run serially.
thread_local bool t_inKernel = false;

} // namespace

QThreadPool& workerPool()
{
    static QThreadPool* pool = makePool("quilra-workers", std::max(2, QThread::idealThreadCount()));
    return *pool;
}

QThreadPool& kernelPool()
{
    static QThreadPool* pool = makePool("quilra-kernels", QThread::idealThreadCount());
    return *pool;
}

void parallelRows(int rows, const std::function<void(int, int)>& body, int minRows)
{
    if (rows <= 0)
        return;
    minRows = std::max(1, minRows);
    const int threads = std::max(1, kernelPool().maxThreadCount());
    // A few chunks per thread evens out rows that cost unequal work.
    const int chunks = std::clamp(rows / minRows, 1, threads * 4);
    if (chunks == 1 || threads == 1 || t_inKernel) {
        body(0, rows);
        return;
    }

    struct Shared {
        std::function<void(int, int)> body;
        int rows = 0;
        int chunks = 0;
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable cv;
        int done = 0;
        std::exception_ptr error;

        void work()
        {
            for (;;) {
                const int c = next.fetch_add(1);
                if (c >= chunks)
                    return;
                // The product is taken in 64 bits so it cannot overflow. With 100 rows in 12
                // chunks, chunk 0 is [0, 8) and chunk 11 is [91, 100), so every row falls in
                // exactly one chunk.
                const int begin = static_cast<int>(static_cast<long long>(rows) * c / chunks);
                const int end = static_cast<int>(static_cast<long long>(rows) * (c + 1) / chunks);
                std::exception_ptr failure;
                try {
                    body(begin, end);
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard lock(mutex);
                if (failure && !error)
                    error = failure;
                if (++done == chunks)
                    cv.notify_all();
            }
        }
    };

    // Held by shared pointer because a helper task may start or still be inside work() after every
    // chunk is claimed and this call has returned.
    auto shared = std::make_shared<Shared>();
    shared->body = body;
    shared->rows = rows;
    shared->chunks = chunks;

    // The caller works as well, so one thread fewer is started; a helper that finds no chunk left
    // returns at once.
    const int helpers = std::min(threads, chunks) - 1;
    for (int i = 0; i < helpers; ++i)
        startKernelTask([shared] { shared->work(); });
    // Saved and restored, so that a body calling parallelRows on this thread runs serially.
    const bool wasInKernel = t_inKernel;
    t_inKernel = true;
    shared->work();
    t_inKernel = wasInKernel;

    std::unique_lock lock(shared->mutex);
    shared->cv.wait(lock, [&] { return shared->done == shared->chunks; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

void startKernelTask(std::function<void()> task, int priority)
{
    kernelPool().start([task = std::move(task)] {
        struct InKernel {
            InKernel() { t_inKernel = true; }
            ~InKernel() { t_inKernel = false; }
        } inKernel;
        task();
    }, priority);
}

void parallelInTurn(int count, const std::function<void(const std::function<int()>& next)>& worker)
{
    std::atomic<int> taken{0};
    // next captures taken by reference, which stays valid because parallelRows returns only after
    // every chunk is done.
    const std::function<int()> next = [&taken, count] {
        const int item = taken.fetch_add(1);
        return item < count ? item : -1;
    };
    // A worker takes items until none is left, so a later chunk on its thread finds none.
    parallelRows(count, [&](int, int) {
        if (taken.load() < count)
            worker(next);
    }, 1);
}

} // namespace quilra
