#pragma once

#include <functional>

namespace quilra::bench {

// Work a benchmark program needs done once, after the command line is read and before any
// timing starts (generating inputs, registering benchmarks at run time). Use at namespace
// scope: `static const quilra::bench::SetUp setUp([] { ... });`
struct SetUp {
    explicit SetUp(std::function<void()> step);
};

} // namespace quilra::bench
