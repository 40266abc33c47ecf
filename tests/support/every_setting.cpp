/*
 * Builds two fixed adjustment sets for tests. canvasSettings sets four values. everySetting starts
 * from those and adds the other controls: one value triple shared by every HSL band, plus two
 * masks.
 */
#include "support/every_setting.h"

namespace quilra::test {

AdjustConfig canvasSettings()
{
    AdjustConfig a;
    a.exposure = 0.35;
    a.contrast = 0.2;
    a.saturation = 0.15;
    a.warmth = 0.1;
    return a;
}

AdjustConfig everySetting()
{
    // Starting from canvasSettings keeps its four values identical in both sets.
    AdjustConfig a = canvasSettings();
    a.highlights = -0.4;
    a.shadows = 0.35;
    a.vibrance = 0.3;
    a.curveBlacks = 0.05;
    a.curveShadows = 0.1;
    a.curveMidtones = 0.05;
    a.curveHighlights = -0.05;
    a.curveWhites = -0.05;
    for (HslBand band : allHslBands())
        a.hsl[band] = HslBandValues{0.1, 0.2, -0.1};
    a.dehaze = 0.2;
    a.texture = 0.3;
    a.clarity = 0.25;
    a.sharpness = 0.3;
    LocalMask radial = LocalMask::radial();
    radial.exposure = 0.3;
    radial.warmth = 0.2;
    LocalMask linear = LocalMask::linear();
    linear.exposure = -0.25;
    linear.contrast = 0.2;
    a.masks = {radial, linear};
    a.vignette = 0.4;
    return a;
}

} // namespace quilra::test
