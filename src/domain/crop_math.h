#pragma once

#include "domain/crop_config.h"

#include <QRectF>

namespace quilra {

// Turns crop settings into the part of a photo they keep, in the photo's pixel space.
// Results are unrounded; callers round where they need whole pixels.
class CropMath {
public:
    CropMath() = delete;

    static QRectF sourceRectForConfig(const CropConfig& config, double width, double height);
    // The largest rectangle of `aspect` inside the photo, shrunk by `zoom` (1..5) and
    // placed by the centre fractions (0..1) inside the room it leaves.
    static QRectF sourceRect(double aspect, double centerX, double centerY, double width, double height, double zoom);
};

} // namespace quilra
