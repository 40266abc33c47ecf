#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace quilra::test {

// Every thread of `pool` taken by a task that waits until release() (or the end of the
// scope), as when other work keeps the pool busy: work started on the pool meanwhile waits.
// Returns once every thread is held.
class [[nodiscard]] HeldPool {
public:
    explicit HeldPool(QThreadPool& pool);
    ~HeldPool();
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // Lets the threads go and waits until every holding task has ended.
    void release();

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _holding = 0;
    bool _released = false;
};

} // namespace quilra::test
