#include "platform/async/worker_pool.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <atomic>

// GCC 12 destroys lambda and aggregate temporaries inside a co_await expression twice; the
// project builds with clang for that reason. This guards against a compiler that does so.
namespace {

std::atomic<int> g_live{0};

struct Counted {
    Counted() { ++g_live; }
    Counted(const Counted&) { ++g_live; }
    Counted(Counted&&) noexcept { ++g_live; }
    ~Counted() { --g_live; }
};

QCoro::Task<int> awaitTemporaries()
{
    Counted c;
    int total = co_await quilra::runOnWorker([c] { return 1; });
    total += co_await quilra::runOnWorker([c] { return 2; });
    co_return total;
}

} // namespace

TEST(CoroutineTemporaries, LambdaTemporariesInCoAwaitAreDestroyedExactlyOnce)
{
    EXPECT_EQ(quilra::test::await(awaitTemporaries()), 3);
    // A worker lets go of its copy of the lambda after the coroutine has resumed.
    quilra::workerPool().waitForDone();
    EXPECT_EQ(g_live.load(), 0);
}
