/*
 * Computes the size background workers reduce to, and resizes RGBA images by linear interpolation.
 * LinearResize works out, once per resize, each output column's two source byte offsets and its
 * blend fraction. row blends two source rows into one output row. rows and rowsReadyFrom let a
 * caller fill the output in bands as source rows arrive. resizeLinear runs those bands over a
 * whole image on the worker pool.
 */
#include "platform/codec/resize.h"

#include "platform/async/worker_pool.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilra {

// For 4000×3000 with maxEdge 1000 the factor is 0.25, giving 1000×750. For 4000×1, round(0.25) is
// 0, which the clamp raises to 1.
QSize reducedSize(QSize size, int maxEdge)
{
    const int longer = std::max(size.width(), size.height());
    if (maxEdge <= 0 || maxEdge >= longer)
        return size;
    const double factor = double(maxEdge) / longer;
    const auto side = [&](int v) { return safeClamp(int(std::round(factor * v)), 1, maxEdge); };
    return QSize(side(size.width()), side(size.height()));
}

LinearResize::LinearResize(int sourceWidth, int sourceHeight, int width, int height)
    : _sourceHeight(sourceHeight), _width(width), _height(height), _fy(double(sourceHeight) / height),
      _left(std::size_t(width) * 2), _frac(std::size_t(width))
{
    const double fx = double(sourceWidth) / width;
    // With source width 10 and width 4, fx is 2.5. Column 3 samples 7.5, so its offsets are 28 and
    // 32 and its fraction is 0.5. The last source column is paired with itself.
    for (int x = 0; x < width; ++x) {
        const double sx = x * fx;
        const int x0 = std::min(int(sx), sourceWidth - 1);
        _left[2 * std::size_t(x)] = x0 * 4;
        _left[2 * std::size_t(x) + 1] = std::min(x0 + 1, sourceWidth - 1) * 4;
        _frac[std::size_t(x)] = float(sx - x0);
    }
}

// Scans from the top for the first output row whose second source row has not arrived. With fy 2
// and 5 rows in, rows 0 and 1 read source rows up to 3, but row 2 needs row 5, giving 2.
int LinearResize::rowsReadyFrom(int sourceRows) const
{
    if (sourceRows >= _sourceHeight)
        return _height;
    int y = 0;
    while (y < _height && std::min(int(y * _fy), _sourceHeight - 1) + 1 < sourceRows)
        ++y;
    return y;
}

std::pair<int, int> LinearResize::sourceRowsOf(int y) const
{
    const int y0 = std::min(int(y * _fy), _sourceHeight - 1);
    return {y0, std::min(y0 + 1, _sourceHeight - 1)};
}

void LinearResize::row(const std::uint8_t* top, const std::uint8_t* bottom, int y, std::uint8_t* o) const
{
    const double sy = y * _fy;
    const float dy = float(sy - std::min(int(sy), _sourceHeight - 1));
    for (int x = 0; x < _width; ++x) {
        const int a = _left[2 * std::size_t(x)];
        const int b = _left[2 * std::size_t(x) + 1];
        const float dx = _frac[std::size_t(x)];
        for (int c = 0; c < 4; ++c) {
            const float t = top[a + c] + dx * float(top[b + c] - top[a + c]);
            const float u = bottom[a + c] + dx * float(bottom[b + c] - bottom[a + c]);
            // The blend stays within its two inputs, so the 0..255 cast only truncates.
            o[4 * x + c] = std::uint8_t(t + dy * (u - t));
        }
    }
}

void LinearResize::rows(const PixelImage& source, PixelImage& out, int begin, int end) const
{
    std::uint8_t* base = out.data();
    for (int y = begin; y < end; ++y) {
        const auto [y0, y1] = sourceRowsOf(y);
        // Output row y starts y × width × 4 bytes in, so out's rows are taken as tightly packed.
        row(source.row(y0), source.row(y1), y, base + std::ptrdiff_t(y) * _width * 4);
    }
}

PixelImage resizeLinear(const PixelImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    if (width == image.width() && height == image.height())
        return image.copy();
    const LinearResize resize(image.width(), image.height(), width, height);
    PixelImage out = PixelImage::uninitialized(width, height);
    // Each band reads only the shared source and writes its own rows, so bands need no locking.
    parallelRows(height, [&](int begin, int end) { resize.rows(image, out, begin, end); }, 16);
    return out;
}

} // namespace quilra
