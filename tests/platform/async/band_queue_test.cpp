#include "platform/async/band_queue.h"

#include "platform/async/worker_pool.h"

#include "support/held_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quilra;

namespace {

constexpr int bands = 40;

// Yields until `done` holds; false when it still does not after ten seconds (a pool whose
// threads never come free fails the test instead of hanging it).
template <typename Done> bool waitFor(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Outcome {
    std::vector<int> worked; // times each band was worked on
    bool rethrown = false;
};

// Adds `bands` bands of which band 7 throws: on a pool thread before finish (the kernel
// pool free), or on the calling thread in finish (every kernel thread held).
Outcome run(bool held)
{
    std::vector<std::atomic<int>> worked(bands);
    Outcome out;
    {
        std::optional<test::HeldPool> busy;
        if (held)
            busy.emplace(kernelPool());
        BandQueue queue([&](int begin, int) {
            worked[std::size_t(begin)]++;
            if (begin == 7)
                throw std::runtime_error("band failed");
        });
        for (int band = 0; band < bands; ++band)
            queue.add(band, band + 1);
        if (!held && !waitFor([&] { return worked[7].load() != 0; }))
            ADD_FAILURE() << "no pool thread took band 7";
        try {
            queue.finish();
        } catch (const std::runtime_error&) {
            out.rethrown = true;
        }
        queue.finish(); // what was thrown is rethrown once
    } // the queue goes with the kernel threads still held: it must not wait for them
    for (const auto& w : worked)
        out.worked.push_back(w.load());
    return out;
}

} // namespace

TEST(BandQueue, ABandThatThrowsIsRethrownFromFinishAndEveryOtherBandIsDone)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "on the calling thread" : "on the pool or the calling thread");
        const Outcome out = run(held);
        EXPECT_TRUE(out.rethrown);
        EXPECT_EQ(out.worked, std::vector<int>(bands, 1));
    }
    kernelPool().waitForDone();
}

TEST(BandQueue, ABandThatThrowsOnAPoolThreadEndsNothing)
{
    std::atomic<bool> thrown{false};
    {
        BandQueue queue([&](int, int) {
            thrown = true;
            throw std::runtime_error("band failed");
        });
        queue.add(0, 1);
        if (!waitFor([&] { return thrown.load(); }))
            ADD_FAILURE() << "no pool thread took the band";
    } // the destructor waits for the band and throws nothing
    EXPECT_TRUE(thrown.load());
    kernelPool().waitForDone();
}
