#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>

namespace quilra {

// 20 numbers in row-major order: rows red, green, blue, alpha; columns the multipliers of
// the input red, green, blue and alpha, then an offset on the 0..255 scale.
using ColorMatrix = std::array<double, 20>;

// A colour-matrix filter: the matrix applied to each pixel's unpremultiplied channels on the
// 0..255 scale, each result clamped to 0..255 and rounded.
class ColorMatrixFilter {
public:
    explicit ColorMatrixFilter(const ColorMatrix& matrix) : _matrix(matrix) {}

    const ColorMatrix& matrix() const { return _matrix; }

    // Filters the `area` of `source` (ARGB32_Premultiplied) into `target`, which becomes an
    // ARGB32_Premultiplied image of the area's size; a target of that size and format is
    // written in place, so a caller that keeps it pays no allocation.
    void apply(const QImage& source, const QRect& area, QImage& target) const;

    bool operator==(const ColorMatrixFilter&) const = default;

private:
    ColorMatrix _matrix;
};

} // namespace quilra
