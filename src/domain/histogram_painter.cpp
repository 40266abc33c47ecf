/*
 * Draws a HistogramData into a given size. The luma counts are filled first as an area, then the
 * red, green and blue lines are stroked over it. All four use the same peak from
 * HistogramData::peak, so they share one vertical scale. Painter state is saved and restored
 * around the drawing.
 */
#include "domain/histogram_painter.h"

#include <QPainterPath>

namespace quilra {

namespace {

// x spreads bins 0..255 across the width; y falls from the bottom by count / peak of the height.
// For example, a count of 500 with a peak of 1000 and a height of 100 gives y 50.
QPainterPath channelPath(const HistogramData::Counts& counts, double peak, double w, double h)
{
    QPainterPath path;
    for (int i = 0; i < 256; ++i) {
        const QPointF point(i / 255.0 * w, h - static_cast<double>(counts[i]) / peak * h);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

} // namespace

void HistogramPainter::paint(QPainter& canvas, const QSizeF& size) const
{
    if (!_data)
        return;
    const double peak = static_cast<double>(_data->peak());
    const double w = size.width();
    const double h = size.height();
    // The negated tests also reject NaN sizes.
    if (peak <= 0 || !(w > 0) || !(h > 0))
        return;

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);

    // Running the luma line down to the bottom corners and closing it turns it into a fillable
    // area.
    QPainterPath area = channelPath(_data->luma, peak, w, h);
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    canvas.fillPath(area, QColor::fromRgba(0x33EDE9DF));

    canvas.setBrush(Qt::NoBrush);
    const std::pair<const HistogramData::Counts*, QRgb> lines[] = {
        {&_data->red, 0xAAE24A4A}, {&_data->green, 0xAA4CAF6A}, {&_data->blue, 0xAA4A7AE2}};
    for (const auto& [counts, colour] : lines) {
        canvas.setPen(QPen(QColor::fromRgba(colour), 1.0));
        canvas.drawPath(channelPath(*counts, peak, w, h));
    }
    canvas.restore();
}

} // namespace quilra
