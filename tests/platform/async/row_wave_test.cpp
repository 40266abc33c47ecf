/*
 * Tests RowWave, which runs a chain of row stages over a picture while a producer hands in rows. A
 * Recorder builds the RowStage list, and its work and start callbacks record what ran on each row
 * of each stage. The Recorder also notes every rule a band breaks: reading rows the stage before
 * had not done, or rows not yet handed in for the first stage; starts overlapping or going out of
 * order; working before the start; doing a row twice. feed raises the row count chunk by chunk,
 * telling the Recorder before the wave. After each chunk it checks that the producer stays within
 * the window of rowsDone. The tests cover several stage shapes, input that stops short, a throwing
 * band, and a kernel pool whose threads are all held.
 */
#include "platform/async/row_wave.h"

#include "platform/async/worker_pool.h"

#include "support/held_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quilra;

namespace {

// One stage's band height, how many rows past a band's end its work reads, and whether it gets a
// start callback.
struct StageShape {
    int bandRows;
    int reach;
    bool withStart;
};

// What the stages of one wave did to each row, and every rule a band broke.
class Recorder {
public:
    // Each stage gets its own per-row atomic counters, so bands on different threads can mark rows
    // without the mutex. _lastStart begins at -1 so that a first start at row 0 passes the order
    // check.
    Recorder(int height, const std::vector<StageShape>& shapes) : _height(height), _shapes(shapes)
    {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            _done.push_back(std::make_unique<std::atomic<int>[]>(std::size_t(height)));
            _started.push_back(std::make_unique<std::atomic<int>[]>(std::size_t(height)));
            _lastStart.push_back(-1);
            _inStart.push_back(std::make_unique<std::atomic<int>>(0));
        }
    }

    // The callbacks capture this and the stage index, so the Recorder must outlive any wave built
    // from these stages. start stays empty unless the shape asks for it.
    std::vector<RowStage> stages()
    {
        std::vector<RowStage> out;
        for (std::size_t i = 0; i < _shapes.size(); ++i) {
            RowStage stage{_shapes[i].bandRows, _shapes[i].reach, {}, [this, i](int b, int e) { work(i, b, e); }};
            if (_shapes[i].withStart)
                stage.start = [this, i](int b, int e) { start(i, b, e); };
            out.push_back(std::move(stage));
        }
        return out;
    }

    // The count of rows handed in, which the first stage's reads are checked against. feed stores
    // it before calling wave.rowsIn, so a band that call starts already sees the new rows.
    void rowsIn(int rows) { _in.store(rows); }

    // The _inStart counter catches two starts of one stage running together. Begins must rise
    // strictly, so a start at 32 after one at 32 or 48 counts as out of order.
    void start(std::size_t stage, int begin, int end)
    {
        if (_inStart[stage]->fetch_add(1) != 0)
            broke("two starts of a stage at once");
        if (begin <= _lastStart[stage])
            broke("starts out of order");
        _lastStart[stage] = begin;
        for (int y = begin; y < end; ++y)
            _started[stage][std::size_t(y)].store(1);
        _inStart[stage]->fetch_sub(1);
    }

    void work(std::size_t stage, int begin, int end)
    {
        // A band reads up to reach rows past its end, clipped to the height. With reach 9 and
        // height 301, band [64, 128) needs rows up to 137, but band [288, 301) needs only up to
        // 301.
        const int needed = std::min(_height, end + _shapes[stage].reach);
        for (int y = begin; y < needed; ++y) {
            // The first stage reads the producer's rows, so row y is ready once more than y rows
            // are in. A later stage needs the stage before to have marked y done.
            const bool ready = stage == 0 ? y < _in.load() : _done[stage - 1][std::size_t(y)].load() == 1;
            if (!ready)
                broke("a band read a row the stage before had not done");
        }
        for (int y = begin; y < end; ++y) {
            if (_shapes[stage].withStart && _started[stage][std::size_t(y)].load() != 1)
                broke("a band worked before its start");
            // fetch_add returns the old count, so any second work on a row sees 1 and is reported.
            if (_done[stage][std::size_t(y)].fetch_add(1) != 0)
                broke("a row done twice");
        }
    }

    // Rows [0, n) of every stage done exactly once, and no others.
    bool doneOnceUpTo(int n) const
    {
        // Rows from n onward must still read 0, so a stage that ran past the rows it was given
        // also fails.
        for (std::size_t s = 0; s < _done.size(); ++s)
            for (int y = 0; y < _height; ++y)
                if (_done[s][std::size_t(y)].load() != (y < n ? 1 : 0))
                    return false;
        return true;
    }

    std::vector<std::string> broken() const
    {
        std::lock_guard lock(_mutex);
        // Returned as a copy taken under the lock, since bands may still be adding to the list.
        return _broken;
    }

private:
    // Each rule is kept once, however many bands break it, so a failure prints a short list.
    void broke(const std::string& what)
    {
        std::lock_guard lock(_mutex);
        if (std::find(_broken.begin(), _broken.end(), what) == _broken.end())
            _broken.push_back(what);
    }

    const int _height;
    const std::vector<StageShape> _shapes;
    std::vector<std::unique_ptr<std::atomic<int>[]>> _done;
    std::vector<std::unique_ptr<std::atomic<int>[]>> _started;
    std::vector<int> _lastStart;
    std::atomic<int> _in{0};
    std::vector<std::unique_ptr<std::atomic<int>>> _inStart; // a stage's starts under way
    mutable std::mutex _mutex;
    std::vector<std::string> _broken;
};

// Feeds `height` rows `chunk` at a time and checks after each that the producer is never
// more than the window ahead of the last stage.
void feed(RowWave& wave, Recorder& recorder, int height, int chunk, int window, int upTo)
{
    // rows grows by chunk, is clamped to upTo, and the loop ends after the pass where rows equals
    // upTo. Chunk 30 with upTo 100 gives 30, 60, 90 and 100. With upTo 0, rows starts at 0 and the
    // body never runs, but finish still does.
    for (int rows = std::min(chunk, upTo); rows > 0; rows = rows == upTo ? 0 : std::min(upTo, rows + chunk)) {
        recorder.rowsIn(rows);
        wave.rowsIn(rows);
        // The producer may be at most the window ahead of what the last stage has finished.
        EXPECT_LE(rows - wave.rowsDone(), window) << "after " << rows << " of " << height << " rows";
    }
    wave.finish();
}

} // namespace

TEST(RowWave, EveryStageDoesEachRowOnceAfterTheRowsItReads)
{
    struct Case {
        const char* name;
        int height;
        int chunk;
        int window;
        std::vector<StageShape> stages;
    };
    const Case cases[] = {
        {"one stage", 100, 7, 40, {{16, 0, false}}},
        {"reaching stages", 301, 13, 64, {{48, 0, false}, {64, 9, true}, {128, 0, false}, {32, 0, false}}},
        {"bands taller than the picture", 5, 1, 1, {{16, 3, true}, {64, 0, false}}},
        {"rows all at once", 257, 257, 257, {{8, 2, true}, {8, 2, true}}},
        {"single rows", 64, 1, 8, {{1, 1, true}, {3, 0, false}}},
        {"no rows", 0, 1, 8, {{16, 0, false}}},
    };
    for (const Case& c : cases) {
        Recorder recorder(c.height, c.stages);
        // A band cannot run until its whole band and reach are in, so the producer may get this
        // far ahead whatever the window. For "reaching stages", 48 + 64 + 9 + 128 + 32 = 281,
        // which exceeds the window of 64 and becomes the bound.
        int needed = 0;
        for (const StageShape& s : c.stages)
            needed += s.bandRows + s.reach;
        RowWave wave(c.height, recorder.stages(), c.window);
        feed(wave, recorder, c.height, c.chunk, std::max(c.window, needed), c.height);
        EXPECT_EQ(recorder.broken(), std::vector<std::string>{}) << c.name;
        EXPECT_TRUE(recorder.doneOnceUpTo(c.height)) << c.name;
        EXPECT_EQ(wave.rowsDone(), c.height) << c.name;
        EXPECT_FALSE(wave.failure()) << c.name;
    }
}

TEST(RowWave, BandsNeedingRowsThatNeverCameAreLeftOut)
{
    // The wave is fed 30, 60, 90 and then 100 rows of 200. The second stage's band [60, 80) needs
    // rows up to 85 and runs.
    const std::vector<StageShape> shapes = {{10, 0, false}, {20, 5, true}};
    Recorder recorder(200, shapes);
    RowWave wave(200, recorder.stages(), 50);
    feed(wave, recorder, 200, 30, 50, 100);
    EXPECT_EQ(recorder.broken(), std::vector<std::string>{});
    // The second stage's band [80, 100) reads 5 rows past the rows that came.
    EXPECT_EQ(wave.rowsDone(), 80);
}

TEST(RowWave, AFailingBandStopsTheWaveAndTheProducerGoesOn)
{
    // afterFailure counts calls that begin once the flag is set. The failing band sets the flag
    // after its own check, so it does not count itself.
    std::atomic<int> afterFailure{0};
    std::atomic<bool> failed{false};
    const auto work = [&](int begin, int) {
        if (failed.load())
            afterFailure.fetch_add(1);
        if (begin == 64) {
            failed.store(true);
            throw std::runtime_error("band failed");
        }
    };
    // The first stage does nothing, and the second throws on its band [64, 96).
    std::vector<RowStage> stages = {{16, 0, {}, [](int, int) {}}, {32, 0, {}, work}};
    RowWave wave(1000, std::move(stages), 64);
    for (int rows = 10; rows <= 1000; rows += 10)
        wave.rowsIn(rows); // never waits for rows the stages will no longer do
    wave.finish();
    // ASSERT rather than EXPECT, so that rethrow_exception is never given a null pointer.
    ASSERT_TRUE(wave.failure());
    EXPECT_THROW(std::rethrow_exception(wave.failure()), std::runtime_error);
    EXPECT_LT(wave.rowsDone(), 1000);
    // Bands already running may finish; the wave gives out only a few past the failure.
    EXPECT_LE(afterFailure.load(), 4);
}

TEST(RowWave, GoesOnWhileEveryKernelThreadIsBusy)
{
    // Every kernel thread waits until the wave is done: the producer does the bands itself.
    const std::vector<StageShape> shapes = {{16, 2, true}, {32, 0, false}};
    Recorder recorder(300, shapes);
    {
        test::HeldPool held(kernelPool());
        RowWave wave(300, recorder.stages(), 50);
        // The window plus each stage's band and reach: 50 + 16 + 2 + 32.
        feed(wave, recorder, 300, 25, 50 + 16 + 2 + 32, 300);
        EXPECT_EQ(wave.rowsDone(), 300);
    }
    EXPECT_TRUE(recorder.doneOnceUpTo(300));
    // Lets the pool drain once its threads are free, before the next test uses it.
    kernelPool().waitForDone();
}

TEST(RowWave, AProducerDoingTheBandsItselfTakesAboutAsLongAsTheirWork)
{
    // An export's shape: a decoder handing on rows in bands of 64, three stages, a window of
    // 320 rows, while another export holds every kernel thread.
    constexpr int height = 3000;
    // Sums the busy time of every band. With the pool held and the producer doing the bands, this
    // is close to the serial work time.
    std::atomic<long long> workNs{0};
    const auto timed = [&workNs](int, int) {
        const auto start = std::chrono::steady_clock::now();
        // Spins rather than sleeps, so the measured time is time actually spent working.
        while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(100)) {
        }
        workNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                             .count());
    };
    std::vector<RowStage> stages = {{32, 1, {}, timed}, {128, 0, {}, timed}, {32, 0, {}, timed}};
    // Bands per stage rounded up: 94 bands of 32 rows for each of two stages, plus 24 bands of
    // 128, gives 212. The overhead bound is therefore 212 ms.
    const int bands = (height + 31) / 32 * 2 + (height + 127) / 128;
    test::HeldPool held(kernelPool());
    const auto start = std::chrono::steady_clock::now();
    RowWave wave(height, std::move(stages), 320);
    // 64, 128, up to 2944, then 3008 clamped to 3000. The next step, 3072, ends the loop.
    for (int rows = 64; rows < height + 64; rows += 64)
        wave.rowsIn(std::min(rows, height));
    wave.finish();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(wave.rowsDone(), height);
    // Waiting for the pool before each band would add milliseconds to each.
    const auto overhead = elapsed - std::chrono::nanoseconds(workNs.load());
    EXPECT_LT(overhead, bands * std::chrono::milliseconds(1))
        << bands << " bands, " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    // The held threads are let go before waiting on the pool, which would otherwise still count
    // them as busy.
    held.release();
    kernelPool().waitForDone();
}
