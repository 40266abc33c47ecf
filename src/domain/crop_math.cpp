/*
 * Turns a CropConfig into the kept rectangle of a photo, in pixels. sourceRectForConfig chooses
 * between the clamped free rectangle, the whole photo for an unzoomed original, and sourceRect.
 * sourceRect fits the largest rectangle of the aspect, divides it by the zoom and places it by the
 * centre fractions.
 */
#include "domain/crop_math.h"

#include "platform/math/safe_clamp.h"

#include <algorithm>

namespace quilra {

namespace {

// Original zooms at or below this keep the whole photo, so a zoom a hair above 1 does not crop.
constexpr double originalZoomThreshold = 1.001;
constexpr double minZoom = 1;
constexpr double maxZoom = 5;

} // namespace

QRectF CropMath::sourceRectForConfig(const CropConfig& config, double width, double height)
{
    if (config.preset == CropAspectPreset::free) {
        const CropConfig c = config.clampedFree();
        return {c.freeLeft * width, c.freeTop * height, c.freeWidth * width, c.freeHeight * height};
    }
    // Because of the negation, a NaN zoom also returns the whole photo.
    if (config.preset == CropAspectPreset::original && !(config.zoom > originalZoomThreshold))
        return {0, 0, width, height};
    return sourceRect(config.aspectFor(width, height), config.centerX, config.centerY, width, height, config.zoom);
}

QRectF CropMath::sourceRect(double aspect, double centerX, double centerY, double width, double height, double zoom)
{
    double w = width;
    double h = width / aspect;
    if (width / height > aspect) {
        w = height * aspect;
        h = height;
    }
    const double z = safeClamp(zoom, minZoom, maxZoom);
    w /= z;
    h /= z;
    // These two checks cap the rectangle at the photo's sides while keeping the aspect.
    if (w > width) {
        w = width;
        h = width / aspect;
    }
    if (h > height) {
        h = height;
        w = height * aspect;
    }
    const double roomX = std::max(0.0, width - w);
    const double roomY = std::max(0.0, height - h);
    const double left = safeClamp(safeClamp(centerX, 0.0, 1.0) * roomX, 0.0, roomX);
    const double top = safeClamp(safeClamp(centerY, 0.0, 1.0) * roomY, 0.0, roomY);
    return {left, top, w, h};
}

} // namespace quilra
