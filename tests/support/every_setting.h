#pragma once

#include "domain/adjust_config.h"

namespace quilra::test {

// The colour-matrix settings alone.
AdjustConfig canvasSettings();
// Those and every per-pixel setting: each tone-pass part, every HSL band, the neighbourhood
// passes, two masks (one radial, one linear) and the vignette.
AdjustConfig everySetting();

} // namespace quilra::test
