// The conversion cache builds outside its lock: builds of different profiles run side by side,
// a request for a profile being built waits for that build alone, and a kept profile is found
// while others build.

#include "platform/codec/colour_profile_cache.h"

#include "support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quilra {
namespace {

using namespace std::chrono_literals;

// A conversion that stands for a built one; never run.
SrgbConversionPtr standIn()
{
    return std::make_shared<const SrgbConversion>(ColourWay{}, false, nullptr);
}

// A flag that a thread raises and another waits for, a while at most.
class Signal {
public:
    void raise()
    {
        const std::lock_guard lock(_mutex);
        _raised = true;
        _changed.notify_all();
    }
    bool waitFor(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, patience, [this] { return _raised; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _raised = false;
};

const ColourProfile& profile(int n)
{
    static const ColourProfile profiles[] = {
        ColourProfile(test::gammaProfile(1.8)), ColourProfile(test::gammaProfile(2.0)),
        ColourProfile(test::gammaProfile(2.2)), ColourProfile(test::gammaProfile(2.4))};
    return profiles[n];
}

TEST(ConversionCache, BuildsOfDifferentProfilesRunSideBySide)
{
    ConversionCache cache(4);
    Signal firstStarted, secondStarted;
    bool sawSecond = false;
    std::thread first([&] {
        cache.find(profile(0), [&] {
            firstStarted.raise();
            // Under a lock held for the build, the second could not start until this returns.
            sawSecond = secondStarted.waitFor(10s);
            return ConversionCache::Result(standIn());
        });
    });
    ASSERT_TRUE(firstStarted.waitFor(10s));
    cache.find(profile(1), [&] {
        secondStarted.raise();
        return ConversionCache::Result(standIn());
    });
    first.join();
    EXPECT_TRUE(sawSecond);
}

TEST(ConversionCache, ARequestForAProfileBeingBuiltWaitsForThatBuildAlone)
{
    ConversionCache cache(4);
    const SrgbConversionPtr kept = standIn(), built = standIn();
    cache.find(profile(2), [&] { return ConversionCache::Result(kept); });
    Signal started, release;
    std::thread builder([&] {
        cache.find(profile(0), [&] {
            started.raise();
            release.waitFor(10s);
            return ConversionCache::Result(built);
        });
    });
    ASSERT_TRUE(started.waitFor(10s));
    std::atomic<int> builds{0};
    std::atomic<bool> waiterDone{false};
    ConversionCache::Result waited;
    std::thread waiter([&] {
        waited = cache.find(profile(0), [&] {
            ++builds;
            return ConversionCache::Result(standIn());
        });
        waiterDone = true;
    });
    // While the build goes on: a kept profile is found at once, a new one builds.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(cache.find(profile(2), [] { return ConversionCache::Result(std::nullopt); }), kept);
    EXPECT_TRUE(cache.find(profile(3), [] { return ConversionCache::Result(standIn()); }).value_or(nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waiterDone.load()) << "the second request did not wait for the build";
    release.raise();
    builder.join();
    waiter.join();
    EXPECT_EQ(builds.load(), 0);
    ASSERT_TRUE(waited);
    EXPECT_EQ(*waited, built);
}

TEST(ConversionCache, ABuildThatThrowsIsKeptForNoOne)
{
    ConversionCache cache(4);
    EXPECT_FALSE(cache.find(profile(0), []() -> ConversionCache::Result { throw std::runtime_error("no memory"); }));
    const SrgbConversionPtr built = standIn();
    EXPECT_EQ(cache.find(profile(0), [&] { return ConversionCache::Result(built); }), built);
}

TEST(ConversionCache, TheProfileUsedLeastRecentlyMakesRoom)
{
    ConversionCache cache(2);
    int builds = 0;
    const auto find = [&](int n) {
        return cache.find(profile(n), [&] {
            ++builds;
            return ConversionCache::Result(standIn());
        });
    };
    find(0);
    find(1);
    find(0); // kept; 1 is now the least recently used
    find(2);
    EXPECT_EQ(builds, 3);
    find(0);
    EXPECT_EQ(builds, 3);
    find(1);
    EXPECT_EQ(builds, 4);
}

} // namespace
} // namespace quilra
