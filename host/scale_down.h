#pragma once

#include <QImage>
#include <QSize>

namespace quilra {

// The size `size` takes when its longer edge is brought down to `maxEdge`: each side
// becomes clamp(round(maxEdge × side / longer), 1, maxEdge). Sizes already within
// `maxEdge` are returned as they are; nothing is ever enlarged.
QSize scaledDownSize(QSize size, int maxEdge);

// `image` scaled uniformly (smoothly) to scaledDownSize, or `image` itself when it fits.
QImage scaleDown(const QImage& image, int maxEdge);

} // namespace quilra
