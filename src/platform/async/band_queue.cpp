/*
 * Bands wait in a Shared block that each pool task holds by shared_ptr, so a task starting after
 * the queue is gone still finds valid state. add() queues a band and starts one pool task. That
 * task, or runWaiting(), takes the oldest band through runOne. _drain() runs what is left on the
 * calling thread, then waits until no band is running.
 */
#include "platform/async/band_queue.h"

#include "platform/async/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quilra {

struct BandQueue::Shared {
    std::function<void(int, int)> work;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::pair<int, int>> waiting;
    int running = 0;
    std::exception_ptr failure;

    bool runOne()
    {
        std::pair<int, int> next;
        {
            std::lock_guard lock(mutex);
            if (waiting.empty())
                return false;
            next = waiting.front();
            waiting.pop_front();
            // Counted before unlocking, so _drain() cannot see zero running while a band has been
            // taken but is not yet done.
            ++running;
        }
        std::exception_ptr error;
        try {
            // Runs outside the lock, so bands run in parallel; only the first exception is kept.
            work(next.first, next.second);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        if (error && !failure)
            failure = std::move(error);
        if (--running == 0)
            idle.notify_all();
        return true;
    }
};

BandQueue::BandQueue(std::function<void(int, int)> work) : _shared(std::make_shared<Shared>())
{
    _shared->work = std::move(work);
}

BandQueue::~BandQueue()
{
    _drain();
}

void BandQueue::add(int begin, int end)
{
    {
        std::lock_guard lock(_shared->mutex);
        _shared->waiting.emplace_back(begin, end);
    }
    // One task per band. If finish() already took the band, the task finds the queue empty and
    // returns.
    kernelPool().start([shared = _shared] { shared->runOne(); });
}

bool BandQueue::runWaiting()
{
    return _shared->runOne();
}

void BandQueue::_drain()
{
    while (runWaiting()) {
    }
    Shared& s = *_shared;
    std::unique_lock lock(s.mutex);
    s.idle.wait(lock, [&s] { return s.running == 0; });
}

void BandQueue::finish()
{
    _drain();
    std::exception_ptr failure;
    {
        std::lock_guard lock(_shared->mutex);
        // Cleared here, so the next finish() rethrows only newer failures.
        failure = std::exchange(_shared->failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quilra
