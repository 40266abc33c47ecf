#pragma once

#include "domain/watermark_config.h"

namespace quilra {

// The rectangle the watermark logo fills, in canvas pixels.
struct LayoutBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const LayoutBox&) const = default;
};

// Watermark placement on a canvas `width` × `height`; `aspect` is the logo's width divided
// by its height (0 or less counts as 1).
class LayoutMath {
public:
    LayoutMath() = delete;

    // The logo box: at least 8 pixels wide but never wider than the canvas, kept inside the
    // canvas horizontally and, as far as its height allows, vertically.
    static LayoutBox watermarkBox(const WatermarkConfig& config, double width, double height, double aspect);

    // The config with `widthFraction` (0.04..0.8), the offsets (those of the box) and
    // `opacity` (0.05..1) normalised.
    static WatermarkConfig clampPlacement(const WatermarkConfig& config, double width, double height, double aspect);

    // The config moved into a corner, 4 % of the canvas from its edges, then normalised.
    static WatermarkConfig snap(const WatermarkConfig& config, WatermarkSnap corner, double width, double height,
                                double aspect);
};

} // namespace quilra
