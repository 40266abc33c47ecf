#pragma once

#include <functional>

namespace quilra::bench {

// Runs the event loop in slices of at most `sliceMs` until `done` holds or `timeoutMs` has
// passed; returns `done()`.
bool spinUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs = 5);

} // namespace quilra::bench
