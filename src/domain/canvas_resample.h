#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace quilra {

// Resamples the `source` rectangle of `image` (photo pixels, may be fractional) to exactly
// `size` pixels and returns it as ARGB32_Premultiplied. Where the image shrinks every output
// pixel averages the source area it covers, so large reductions do not alias; where it grows
// the output is interpolated bilinearly. Positions beyond the image take its nearest edge.
// An integer-aligned rectangle of the output's own size comes back as a plain copy.
// A null image or an empty size gives a null image.
QImage resampleRect(const QImage& image, const QRectF& source, QSize size);
// The same for an image the caller gives up: where the rectangle is the whole image at its
// own size, the result is made in the image's own pixels (unless another copy reads them).
QImage resampleRect(QImage&& image, const QRectF& source, QSize size);

// True when every pixel of rows [top, bottom) × columns [left, right) of an RGBA8888 or a
// 32-bit ARGB image is opaque. An opaque RGBA8888 image differs from its premultiplied form
// only by the order of red and blue, so it can be read as it is instead of converted.
bool opaqueIn(const QImage& image, int top, int bottom, int left, int right);

} // namespace quilra
