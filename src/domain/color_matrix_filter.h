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
    // True when every pixel keeps its alpha, as every adjustment's matrix does.
    bool keepsAlpha() const
    {
        return _matrix[15] == 0 && _matrix[16] == 0 && _matrix[17] == 0 && _matrix[18] == 1 && _matrix[19] == 0;
    }

    // Filters the `area` of `source` (ARGB32_Premultiplied) into `target`, which becomes an
    // ARGB32_Premultiplied image of the area's size; a target of that size and format is
    // written in place, so a caller that keeps it pays no allocation.
    void apply(const QImage& source, const QRect& area, QImage& target) const;
    // Rows [begin, end) of what apply() writes, on this thread, into the rows of an
    // ARGB32_Premultiplied image of the area's size at `target` (rows counted from the
    // area's top), so that threads can fill parts of one image at once.
    void applyRows(const QImage& source, const QRect& area, uchar* target, qsizetype stride, int begin, int end) const;

    bool operator==(const ColorMatrixFilter&) const = default;

private:
    void _filterRows(const QImage& source, const QRect& region, uchar* target, qsizetype stride, int begin,
                     int end) const;

    ColorMatrix _matrix;
};

} // namespace quilra
