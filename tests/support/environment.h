#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quilra::test {

// True when the environment has CI=true: there, everything a test needs from the machine
// (camera fixtures, the desktop's services and tools) must be present.
bool runsInCi();

} // namespace quilra::test

// Skips the test because the machine lacks `what` (a std::string or text) — or fails it
// when running in CI, so that a broken CI machine cannot pass by skipping.
#define QUILRA_SKIP_OR_FAIL_IN_CI(what)                                                         \
    do {                                                                                        \
        const std::string quilraMissing_ = (what);                                              \
        if (::quilra::test::runsInCi())                                                         \
            GTEST_FAIL() << quilraMissing_ << " (required when CI=true)";                       \
        else                                                                                    \
            GTEST_SKIP() << quilraMissing_;                                                     \
    } while (false)
