/*
 * Builds a histogram of a photo as its global settings render it. fromBytes decodes a reduced
 * copy, runs the pixel engine when the config asks for it, then hands over to _fromImage.
 * _fromImage samples about 50,000 evenly spaced pixels, passes each through the colour matrix when
 * there is one, and bins red, green, blue and a weighted luma.
 */
#include "domain/histogram_math.h"

#include "domain/adjust_engine.h"
#include "domain/adjust_math.h"
#include "platform/codec/image_decode.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quilra {

namespace {

// The target number of sampled pixels; the step between samples is derived from it.
constexpr std::int64_t samples = 50000;

// Clamps, then rounds half up: 127.5 becomes 128 and -3 becomes 0.
int bin(double v)
{
    return static_cast<int>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
}

} // namespace

std::array<double, 3> HistogramMath::_applyMatrix(const double* m, double r, double g, double b)
{
    return {std::clamp(m[0] * r + m[1] * g + m[2] * b + m[4], 0.0, 255.0),
            std::clamp(m[5] * r + m[6] * g + m[7] * b + m[9], 0.0, 255.0),
            std::clamp(m[10] * r + m[11] * g + m[12] * b + m[14], 0.0, 255.0)};
}

HistogramData HistogramMath::_fromImage(const PixelImage& image, const AdjustConfig& config)
{
    HistogramData h;
    const int w = image.width();
    const int height = image.height();
    const std::int64_t total = static_cast<std::int64_t>(w) * height;
    if (total <= 0)
        return h;
    // The step is the total divided by the target, rounded up: 4000×3000 gives 240, and so 50,000
    // samples, while 480×360 gives 4.
    const std::int64_t step = std::max<std::int64_t>(1, (total + samples - 1) / samples);
    const std::optional<std::vector<double>> matrix = AdjustMath::matrixValues(config);
    // Without a matrix, the decoded or engine-adjusted colours are counted as they are.
    const double* m = matrix ? matrix->data() : nullptr;
    const uchar* pixels = image.constData();
    for (std::int64_t i = 0; i < total; i += step) {
        // Pixels are read as consecutive 4-byte groups, and the first three bytes are taken as
        // red, green and blue.
        const uchar* p = pixels + i * 4;
        double r = p[0], g = p[1], b = p[2];
        if (m) {
            const std::array<double, 3> adjusted = _applyMatrix(m, r, g, b);
            r = adjusted[0];
            g = adjusted[1];
            b = adjusted[2];
        }
        const int R = bin(r), G = bin(g), B = bin(b);
        ++h.red[R];
        ++h.green[G];
        ++h.blue[B];
        // Luma is weighted from the already binned channels, then binned again.
        ++h.luma[bin(0.2126 * R + 0.7152 * G + 0.0722 * B)];
    }
    return h;
}

HistogramData HistogramMath::fromBytes(const QByteArray& bytes, const AdjustConfig& config, int maxEdge)
{
    std::optional<PixelImage> image = decodeReduced(bytes, maxEdge);
    if (!image)
        return HistogramData::empty();
    if (config.needsPixelOps())
        *image = AdjustEngine::apply(*image, config);
    return _fromImage(*image, config);
}

} // namespace quilra
