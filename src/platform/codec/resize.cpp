#include "platform/codec/resize.h"

#include "platform/async/worker_pool.h"
#include "platform/math/safe_clamp.h"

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

PixelImage resizeLinear(const PixelImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    if (width == image.width() && height == image.height())
        return image.copy();
    const int sw = image.width();
    const int sh = image.height();
    const double fx = double(sw) / width;
    const double fy = double(sh) / height;

    std::vector<int> left(std::size_t(width) * 2);
    std::vector<float> frac(width);
    for (int x = 0; x < width; ++x) {
        const double sx = x * fx;
        const int x0 = std::min(int(sx), sw - 1);
        left[2 * x] = x0 * 4;
        left[2 * x + 1] = std::min(x0 + 1, sw - 1) * 4;
        frac[x] = float(sx - x0);
    }

    PixelImage out = PixelImage::uninitialized(width, height);
    std::uint8_t* base = out.data();
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const double sy = y * fy;
            const int y0 = std::min(int(sy), sh - 1);
            const int y1 = std::min(y0 + 1, sh - 1);
            const float dy = float(sy - y0);
            const std::uint8_t* top = image.row(y0);
            const std::uint8_t* bottom = image.row(y1);
            std::uint8_t* o = base + std::ptrdiff_t(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const int a = left[2 * x];
                const int b = left[2 * x + 1];
                const float dx = frac[x];
                for (int c = 0; c < 4; ++c) {
                    const float t = top[a + c] + dx * float(top[b + c] - top[a + c]);
                    const float u = bottom[a + c] + dx * float(bottom[b + c] - bottom[a + c]);
                    o[4 * x + c] = std::uint8_t(t + dy * (u - t));
                }
            }
        }
    }, 16);
    return out;
}

} // namespace quilra
