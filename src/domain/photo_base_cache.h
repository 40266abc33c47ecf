#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace quilra {

// The `source` rectangle of `photo` resampled to `deviceSize` (resampleRect), kept for the
// next request with the same image, rectangle and size: the live preview repaints the same
// photo on every slider tick, and only the colour passes change between those repaints.
// Safe to call from any thread. Small results are kept a while; a large one only until the
// next request for something else.
QImage resampledBase(const QImage& photo, const QRectF& source, QSize deviceSize);

} // namespace quilra
