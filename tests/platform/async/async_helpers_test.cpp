/*
 * Checks the asynchronous helpers. A manual clock lets tests trace timer order exactly: timers
 * fire only inside advance, in due-time order, and a restart replaces the pending shot.
 * parallelRows must give each row to exactly one chunk and carry a chunk's exception back to the
 * caller, even when it is called again from inside a chunk. Coroutine tests check runOnWorker's
 * thread hand-off and detach's failure reporting.
 */
#include "platform/async/detach.h"
#include "platform/async/timer_seam.h"
#include "platform/async/worker_pool.h"

#include "support/await.h"
#include "support/manual_clock.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace quilra;
using namespace std::chrono_literals;

TEST(ManualClock, FiresOneShotTimersInOrderOfDueTime)
{
    test::ManualClock clock;
    auto a = clock.createTimer();
    auto b = clock.createTimer();
    auto c = clock.createTimer();
    std::vector<std::pair<char, long>> fired;
    a->start(220ms, [&] { fired.push_back({'a', long(clock.now().count())}); });
    b->start(180ms, [&] { fired.push_back({'b', long(clock.now().count())}); });
    // b and c share a due time of 180, and the expectation puts b first, so equal due times fire
    // in the order they were started.
    c->start(180ms, [&] { fired.push_back({'c', long(clock.now().count())}); });

    clock.advance(100ms);
    EXPECT_TRUE(fired.empty());
    // The clock reaches 600 in one advance, yet each shot records now() at its own due time rather
    // than at 600.
    clock.advance(500ms);
    const std::vector<std::pair<char, long>> expected{{'b', 180}, {'c', 180}, {'a', 220}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now(), 600ms);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ManualClock, RestartedTimerFiresOnceAtItsNewTime)
{
    test::ManualClock clock;
    auto t = clock.createTimer();
    std::vector<long> fired;
    auto shot = [&] { fired.push_back(long(clock.now().count())); };
    t->start(220ms, shot);
    clock.advance(100ms);
    t->start(220ms, shot); // a change at t = 100 moves the shot to 320
    clock.advance(1000ms);
    EXPECT_EQ(fired, std::vector<long>{320});

    t->start(50ms, shot);
    // Cancel drops the shot due at 150, so nothing fires during the next 100 ms and the timer
    // reads inactive.
    t->cancel();
    clock.advance(100ms);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(t->isActive());
}

TEST(ManualClock, TimerStartedWhileFiringRunsWithinTheSameAdvance)
{
    test::ManualClock clock;
    auto t = clock.createTimer();
    std::vector<long> fired;
    std::function<void()> shot = [&] {
        fired.push_back(long(clock.now().count()));
        if (fired.size() < 3)
            t->start(100ms, shot);
    };
    t->start(100ms, shot);
    // Shots fire at 100 and 200. The one restarted at 200 is due at 300, past the 250 reached
    // here, so it waits for the next advance.
    clock.advance(250ms);
    EXPECT_EQ(fired, (std::vector<long>{100, 200}));
    clock.advance(50ms);
    EXPECT_EQ(fired, (std::vector<long>{100, 200, 300}));
}

TEST(SystemTimer, RestartedTimerFiresOnce)
{
    auto t = TimerFactory::system().createTimer();
    int fired = 0;
    t->start(30ms, [&] { ++fired; });
    t->start(30ms, [&] { ++fired; });
    EXPECT_TRUE(t->isActive());
    // This is a real timer, so the test waits 150 ms, five times the interval, for the single shot
    // the restart leaves.
    test::spinFor(150ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t->isActive());
}

TEST(ParallelRows, CoversEveryRowExactlyOnceAndRethrows)
{
    // 0 and 1 cover the empty and single-row cases. Each row's counter must end at exactly 1, so
    // an overlap or a gap fails.
    for (int rows : {0, 1, 7, 8, 100, 4000}) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
        parallelRows(rows, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                seen[static_cast<std::size_t>(y)]++;
        });
        for (int y = 0; y < rows; ++y)
            ASSERT_EQ(seen[static_cast<std::size_t>(y)].load(), 1) << rows << " rows, row " << y;
    }
    // Row 500 fails, in whichever chunk it falls (one chunk of every row on one core).
    EXPECT_THROW(parallelRows(1000, [](int begin, int end) {
        if (begin <= 500 && 500 < end)
            throw std::runtime_error("row failed");
    }),
                 std::runtime_error);
}

TEST(ParallelRows, NestedCallsFromKernelThreadsDoNotDeadlock)
{
    std::atomic<long> total{0};
    parallelRows(64, [&](int begin, int end) {
        // Each outer row runs a full inner call over 64 rows, so total must come to 64 × 64 =
        // 4096.
        for (int y = begin; y < end; ++y)
            parallelRows(64, [&](int b, int e) { total += e - b; });
    });
    EXPECT_EQ(total.load(), 64 * 64);
}

namespace {
QCoro::Task<int> failingTask()
{
    co_await runOnWorker([] { QThread::msleep(5); });
    throw std::runtime_error("disk full");
}
} // namespace

TEST(RunOnPool, ResumesOnTheCallersThreadWithTheResultOrTheOriginalException)
{
    QThread* ui = QThread::currentThread();
    auto task = [](QThread* ui) -> QCoro::Task<bool> {
        QThread* worker = co_await runOnWorker([] { return QThread::currentThread(); });
        // True only if the lambda ran off the caller's thread and the coroutine came back to that
        // thread afterwards.
        co_return worker != ui && QThread::currentThread() == ui;
    }(ui);
    EXPECT_TRUE(test::await(std::move(task)));

    auto throwing = runOnWorker([]() -> int { throw std::invalid_argument("bad"); });
    EXPECT_THROW(test::await(std::move(throwing)), std::invalid_argument);
}

TEST(Detach, ReportsTheFailureOfATaskNobodyAwaits)
{
    QString reported;
    std::string what;
    auto previous = setDetachReporter([&](const char* w, const QString& e) {
        what = w;
        reported = e;
    });
    // Nobody awaits failingTask, so its exception can reach this test only through the reporter
    // set above.
    detach(failingTask(), "saving settings");
    EXPECT_TRUE(test::runUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(what, "saving settings");
    EXPECT_EQ(reported, QStringLiteral("disk full"));
    // Puts the earlier reporter back, so later tests report as before.
    setDetachReporter(previous);
}
