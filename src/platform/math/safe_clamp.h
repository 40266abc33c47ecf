#pragma once

#include <cmath>
#include <type_traits>

namespace quilra {

// Clamps v into [lo, hi] without ever failing: when the bounds invert (lo > hi, as on a
// canvas narrower than a minimum size) the upper bound wins, so a result never exceeds the
// space there is. A NaN value gives lo (then limited by hi).
template<typename T>
constexpr T safeClamp(T v, T lo, T hi)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v))
            v = lo;
    }
    const T low = v < lo ? lo : v;
    return low > hi ? hi : low;
}

} // namespace quilra
