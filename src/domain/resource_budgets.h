#pragma once

#include <cstdint>

namespace quilra {

// The memory budget of the application's cache of decoded images.
class ResourceBudgets {
public:
    ResourceBudgets() = delete;

    static constexpr int imageCacheMaxEntries = 120;
    static constexpr std::int64_t imageCacheMaxBytes = 0x6000000; // 96 MiB

    // Applies the budget to ImageCache::shared(); called once at start-up.
    static void applyImageCacheLimits();
};

} // namespace quilra
