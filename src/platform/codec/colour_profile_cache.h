#pragma once

// The conversions built for the profiles met last. A library holds photos of a few cameras
// and phones, so a few entries serve it; a folder of print work may hold a profile per file.

#include "platform/codec/colour_profile.h"

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace quilra {

class ConversionCache {
public:
    using Result = std::optional<SrgbConversionPtr>;

    explicit ConversionCache(std::size_t capacity) : _capacity(capacity) {}

    // The conversion kept for `profile`, else what `build` makes of it, kept. Builds run
    // outside the lock, so that builds for other profiles run beside them and profiles kept
    // are found at once; a request for a profile being built waits for that build alone. A
    // build that throws is kept for no one: its callers get none and a later request builds
    // anew.
    Result find(const ColourProfile& profile, const std::function<Result()>& build);

private:
    struct Entry {
        ColourProfile::Fingerprint key;
        std::uint64_t serial = 0; // which request made it
        std::shared_future<Result> conversion;
    };

    const std::size_t _capacity;
    std::mutex _mutex;
    std::uint64_t _made = 0;
    std::vector<Entry> _entries; // the most recently used first
};

// The cache the decision keeps its conversions in.
ConversionCache& conversionCache();

} // namespace quilra
