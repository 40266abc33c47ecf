/*
 * Computes the size that fits a longest-edge limit and scales an image to it, returning the image
 * unchanged when no shrink is needed.
 */
#include "scale_down.h"

#include <algorithm>
#include <cmath>

namespace quilra {

QSize scaledDownSize(QSize size, int maxEdge)
{
    const int longer = std::max(size.width(), size.height());
    if (maxEdge < 1 || longer <= maxEdge)
        return size;
    auto side = [&](int v) {
        // Example: 6000×4000 with maxEdge 1000 gives 1000 × 667, because 666.67 rounds to 667.
        const double scaled = std::round(double(maxEdge) * v / longer);
        return int(std::clamp(scaled, 1.0, double(maxEdge)));
    };
    return {side(size.width()), side(size.height())};
}

QImage scaleDown(const QImage& image, int maxEdge)
{
    const QSize target = scaledDownSize(image.size(), maxEdge);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace quilra
