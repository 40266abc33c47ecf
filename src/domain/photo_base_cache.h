#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace quilra {

// The `source` rectangle of `photo` resampled to `deviceSize` (resampleRect), kept for the
// next request with the same image, rectangle and size: the live preview repaints the same
// photo on every slider tick, and only the colour passes change between those repaints.
// Safe to call from any thread. Small results are kept a while; a large one (a full-size
// export) only until the next request for something else or releaseLargeBases().
QImage resampledBase(const QImage& photo, const QRectF& source, QSize deviceSize);

// Forgets the large results (an export's full-size base, needed again only while that export
// paints its masks), so that their memory goes back for the next export at once.
void releaseLargeBases();

} // namespace quilra
