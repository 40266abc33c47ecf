#include "platform/codec/resize.h"

#include "platform/async/worker_pool.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilra {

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
    for (int x = 0; x < width; ++x) {
        const double sx = x * fx;
        const int x0 = std::min(int(sx), sourceWidth - 1);
        _left[2 * std::size_t(x)] = x0 * 4;
        _left[2 * std::size_t(x) + 1] = std::min(x0 + 1, sourceWidth - 1) * 4;
        _frac[std::size_t(x)] = float(sx - x0);
    }
}

int LinearResize::rowsReadyFrom(int sourceRows) const
{
    if (sourceRows >= _sourceHeight)
        return _height;
    int y = 0;
    while (y < _height && std::min(int(y * _fy), _sourceHeight - 1) + 1 < sourceRows)
        ++y;
    return y;
}

void LinearResize::rows(const PixelImage& source, PixelImage& out, int begin, int end) const
{
    const int sh = _sourceHeight;
    const int width = _width;
    std::uint8_t* base = out.data();
    for (int y = begin; y < end; ++y) {
        const double sy = y * _fy;
        const int y0 = std::min(int(sy), sh - 1);
        const int y1 = std::min(y0 + 1, sh - 1);
        const float dy = float(sy - y0);
        const std::uint8_t* top = source.row(y0);
        const std::uint8_t* bottom = source.row(y1);
        std::uint8_t* o = base + std::ptrdiff_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const int a = _left[2 * std::size_t(x)];
            const int b = _left[2 * std::size_t(x) + 1];
            const float dx = _frac[std::size_t(x)];
            for (int c = 0; c < 4; ++c) {
                const float t = top[a + c] + dx * float(top[b + c] - top[a + c]);
                const float u = bottom[a + c] + dx * float(bottom[b + c] - bottom[a + c]);
                o[4 * x + c] = std::uint8_t(t + dy * (u - t));
            }
        }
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
    parallelRows(height, [&](int begin, int end) { resize.rows(image, out, begin, end); }, 16);
    return out;
}

} // namespace quilra
