#pragma once

#include "domain/adjust_config.h"
#include "domain/histogram_data.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <array>

namespace quilra {

// The histogram of a photo as its global settings make it: the pixel engine's adjustments
// and the colour matrix (local masks and the vignette are not counted).
class HistogramMath {
public:
    // Decodes, reduces to `maxEdge` as the other background workers do, applies the pixel
    // engine when needed and counts. Bytes that no decoder recognises give the empty record.
    static HistogramData fromBytes(const QByteArray& bytes, const AdjustConfig& config, int maxEdge);

private:
    static HistogramData _fromImage(const PixelImage& image, const AdjustConfig& config);
    // The colour rows of the 20-number matrix `m` applied to one pixel, each clamped to 0..255.
    static std::array<double, 3> _applyMatrix(const double* m, double r, double g, double b);
};

} // namespace quilra
