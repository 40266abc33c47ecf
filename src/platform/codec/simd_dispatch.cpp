/*
 * Holds the process-wide switch that forces the baseline variant. cpuHasAvx2 combines it with a
 * single probe of the processor.
 */
#include "platform/codec/simd_dispatch.h"

#include <atomic>

namespace quilra {

namespace {

std::atomic<bool> baselineForced{false};

} // namespace

bool cpuHasAvx2()
{
#if QUILRA_HAS_AVX2_VARIANT
    // The static is initialised once, on first call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !baselineForced.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void setSimdBaselineForced(bool forced)
{
    baselineForced.store(forced, std::memory_order_relaxed);
}

bool simdBaselineForced()
{
    return baselineForced.load(std::memory_order_relaxed);
}

} // namespace quilra
