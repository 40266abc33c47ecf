#pragma once

#include "domain/histogram_data.h"

#include <QPainter>
#include <QSizeF>

#include <memory>

namespace quilra {

// Draws one histogram: the luma counts as a filled area, then red, green and blue as lines,
// all on one scale so that the tallest bin of any list touches the top.
class HistogramPainter {
public:
    explicit HistogramPainter(std::shared_ptr<const HistogramData> data) : _data(std::move(data)) {}

    void paint(QPainter& canvas, const QSizeF& size) const;

    // True when `previous` was built on another histogram object (identity, not content).
    bool shouldRepaint(const HistogramPainter& previous) const { return previous._data != _data; }

    const std::shared_ptr<const HistogramData>& data() const { return _data; }

private:
    std::shared_ptr<const HistogramData> _data;
};

} // namespace quilra
