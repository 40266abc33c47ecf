#pragma once

// Hot pixel loops are written once as always-inlined functions and compiled twice: for the
// baseline x86-64 target and for AVX2, chosen at run time. Both give the same bytes: the AVX2
// variant is built without FMA, since fusing a multiply and an add rounds once instead of
// twice and would shift some pixels by a level.

#define QUILRA_ALWAYS_INLINE [[gnu::always_inline]] inline

#if defined(__x86_64__)
#define QUILRA_TARGET_AVX2 [[gnu::target("avx2")]]
#define QUILRA_HAS_AVX2_VARIANT 1
#else
#define QUILRA_TARGET_AVX2
#define QUILRA_HAS_AVX2_VARIANT 0
#endif

namespace quilra {

// True when the processor runs the AVX2 variants and the baseline is not forced.
bool cpuHasAvx2();

// Makes every dispatcher take the baseline variant (or the best one again), so that both
// compilations can be compared on a machine that has AVX2. Process-wide.
void setSimdBaselineForced(bool forced);
bool simdBaselineForced();

} // namespace quilra

// Defines `name(args…)` as a dispatcher between two compilations of `body(args…)`.
#if QUILRA_HAS_AVX2_VARIANT
#define QUILRA_DISPATCH(name, body, params, args)                                                  \
    QUILRA_TARGET_AVX2 static void name##Avx2 params { body args; }                               \
    static void name##Baseline params { body args; }                                              \
    static void name params                                                                       \
    {                                                                                             \
        if (::quilra::cpuHasAvx2())                                                               \
            name##Avx2 args;                                                                      \
        else                                                                                      \
            name##Baseline args;                                                                  \
    }
#else
#define QUILRA_DISPATCH(name, body, params, args)                                                  \
    static void name params { body args; }
#endif
