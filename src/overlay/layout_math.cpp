/*
 * Places the watermark logo on a canvas from fractions of the canvas size and turns pixel
 * positions back into fractions. watermarkBox turns a config into a pixel box. clampPlacement
 * clamps the width fraction and opacity, then rewrites the offsets from the box actually placed.
 * snap picks a corner position and passes it through clampPlacement.
 */
#include "overlay/layout_math.h"

#include "platform/math/safe_clamp.h"

#include <algorithm>

namespace quilra {

namespace {

constexpr double minLogoWidth = 8;

// Gives zero for a side of zero or less, so a degenerate canvas gives offsets of 0 instead of
// dividing by zero.
double fractionOf(double length, double side)
{
    return side > 0 ? length / side : 0;
}

} // namespace

LayoutBox LayoutMath::watermarkBox(const WatermarkConfig& config, double width, double height, double aspect)
{
    // On a canvas narrower than the minimum the canvas wins: the logo never leaves it.
    const double boxWidth = safeClamp(config.widthFraction * width, minLogoWidth, std::max(0.0, width));
    const double boxHeight = boxWidth / (aspect > 0 ? aspect : 1.0);
    // Offsets are clamped so the box stays inside: on a 1000-pixel-wide canvas, a 200-pixel box
    // with offsetX 0.9 asks for left 900 and gets 800. A box taller than the canvas gets top 0.
    const double left = safeClamp(config.offsetX * width, 0.0, std::max(0.0, width - boxWidth));
    const double top = safeClamp(config.offsetY * height, 0.0, std::max(0.0, height - boxHeight));
    return {left, top, boxWidth, boxHeight};
}

WatermarkConfig LayoutMath::clampPlacement(const WatermarkConfig& config, double width, double height, double aspect)
{
    WatermarkConfig out = config;
    out.widthFraction = safeClamp(config.widthFraction, 0.04, 0.8);
    // The box is built from the clamped width, so the offsets written back describe where the logo
    // really lands.
    const LayoutBox box = watermarkBox(out, width, height, aspect);
    out.offsetX = fractionOf(box.left, width);
    out.offsetY = fractionOf(box.top, height);
    out.opacity = safeClamp(config.opacity, 0.05, 1.0);
    return out;
}

WatermarkConfig LayoutMath::snap(const WatermarkConfig& config, WatermarkSnap corner, double width, double height,
                                 double aspect)
{
    const LayoutBox box = watermarkBox(config, width, height, aspect);
    const double marginX = 0.04 * width;
    const double marginY = 0.04 * height;
    double left = box.left;
    double top = box.top;
    switch (corner) {
    case WatermarkSnap::topLeft:
        left = marginX;
        top = marginY;
        break;
    case WatermarkSnap::topRight:
        // On a 1000 × 800 canvas with a 200 × 100 box, bottomRight gives left 1000 − 200 − 40 =
        // 760 and top 800 − 100 − 32 = 668, which are offsets 0.76 and 0.835.
        left = width - box.width - marginX;
        top = marginY;
        break;
    case WatermarkSnap::bottomLeft:
        left = marginX;
        top = height - box.height - marginY;
        break;
    case WatermarkSnap::bottomRight:
        left = width - box.width - marginX;
        top = height - box.height - marginY;
        break;
    case WatermarkSnap::none:
        break;
    }
    WatermarkConfig moved = config;
    moved.offsetX = fractionOf(left, width);
    moved.offsetY = fractionOf(top, height);
    return clampPlacement(moved, width, height, aspect);
}

} // namespace quilra
