#include "platform/codec/simd_dispatch.h"

namespace quilra {

bool cpuHasAvx2()
{
#if QUILRA_HAS_AVX2_VARIANT
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

} // namespace quilra
