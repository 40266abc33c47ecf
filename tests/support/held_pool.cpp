#include "support/held_pool.h"

namespace quilra::test {

HeldPool::HeldPool(QThreadPool& pool)
{
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        // Ahead of any work already queued, so that the pool's threads are ours at once.
        pool.start(
            [this] {
                std::unique_lock lock(_mutex);
                ++_holding;
                _changed.notify_all();
                _changed.wait(lock, [this] { return _released; });
                --_holding;
                _changed.notify_all();
            },
            1000);
    }
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _holding == threads; });
}

HeldPool::~HeldPool()
{
    release();
}

void HeldPool::release()
{
    std::unique_lock lock(_mutex);
    _released = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _holding == 0; });
}

} // namespace quilra::test
