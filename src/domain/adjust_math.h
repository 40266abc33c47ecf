#pragma once

#include "domain/adjust_config.h"
#include "domain/color_matrix_filter.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace quilra {

// The paint a photo is drawn with: the best resampling there is, and the colour filter
// when the adjustments set one.
struct PhotoPaint {
    std::optional<ColorMatrixFilter> colorFilter;

    // Draws the `source` rectangle of `photo` (photo pixels) over the whole canvas, from
    // (0, 0) to `canvasSize`. The rectangle is resampled to the canvas's device pixels and
    // then passed through the filter. The resampled copy is kept for the next call with the
    // same image, rectangle and device size, so a repaint with new settings costs only the
    // filter. A canvas with a side below 1 pixel gets nothing.
    void drawImageRect(QPainter& canvas, const QImage& photo, const QRectF& source, const QSizeF& canvasSize) const;
    // The same for a photo already resampled to the canvas's device pixels.
    void drawBase(QPainter& canvas, const QImage& base, const QSizeF& canvasSize) const;
    // What drawBase gives rows [begin, end) of a canvas of the base's own size and format
    // (ARGB32_Premultiplied, its pixels at `canvas`), painted at scale 1 over any background,
    // where those rows of the base are opaque: there the background never shows, so the
    // rows are written straight from the base. False, writing nothing, elsewhere.
    bool writeOpaqueBaseRows(const QImage& base, uchar* canvas, qsizetype stride, int begin, int end) const;

    bool operator==(const PhotoPaint&) const = default;
};

// The adjustments that the canvas applies itself: the colour matrix of exposure, contrast,
// brightness, warmth, tint, fade and saturation; the local masks; the vignette; and the
// guides of the mask being edited. Shared by the live preview and the export.
class AdjustMath {
public:
    class LinearMaskBands;

    // None when exposure, brightness, contrast, fade, saturation, warmth and tint are all 0.
    static std::optional<ColorMatrixFilter> colorFilter(const AdjustConfig& config);
    static std::optional<std::vector<double>> matrixValues(const AdjustConfig& config);
    static PhotoPaint photoPaint(const AdjustConfig& config);

    // Paints every mask that has a local adjustment over a canvas on which the caller has
    // already drawn `source` of `photo` with photoPaint(config).
    static void paintLocalMasks(QPainter& canvas, const AdjustConfig& config, const QImage& photo,
                                const QSizeF& canvasSize, const QRectF& source);
    // The same for the masks from index `first` up to, not including, `last`.
    static void paintLocalMasks(QPainter& canvas, const AdjustConfig& config, const QImage& photo,
                                const QSizeF& canvasSize, const QRectF& source, std::size_t first, std::size_t last);
    // The same over `base`, the photo already resampled to the canvas's device pixels.
    static void paintLocalMasksOnBase(QPainter& canvas, const AdjustConfig& config, const QImage& base,
                                      const QSizeF& canvasSize, std::size_t first, std::size_t last);
    static void paintVignette(QPainter& canvas, const QSizeF& canvasSize, const AdjustConfig& config);
    static void paintMaskGuides(QPainter& canvas, const QSizeF& canvasSize, const LocalMask& mask);

private:
    static ColorMatrix _matrix(const AdjustConfig& config);
    static ColorMatrix _multiply(const ColorMatrix& left, const ColorMatrix& right);
    static void _paintLocalMasks(QPainter& canvas, const AdjustConfig& config,
                                 const std::function<QImage(QSize)>& baseFor, const QSizeF& canvasSize,
                                 std::size_t first, std::size_t last);
    // `baseFor(deviceSize)` gives the photo resampled to the device pixels, when needed.
    static void _paintOneLocalMask(QPainter& canvas, const AdjustConfig& config, const LocalMask& mask,
                                   const std::function<QImage(QSize)>& baseFor, const QSizeF& canvasSize);
};

// A linear mask over an image canvas painted at scale 1, in bands of rows that threads paint
// at once: each band filters, masks and draws its own rows of the layer with painters on the
// whole canvas and the whole layer, clipped to the band, so the gradient comes out exactly as
// one paint over the whole canvas gives it (a painter moved to the band's top rounds it
// apart). Only the band's rows of the layer are held, in memory of their own.
class AdjustMath::LinearMaskBands {
public:
    // `base` is the photo resampled to the canvas, `canvasSize` the canvas's pixel size.
    LinearMaskBands(const AdjustConfig& config, const LocalMask& mask, const QImage& base, const QSize& canvasSize);

    // Paints the mask over rows [begin, end) of the canvas whose pixels start at `canvas`,
    // from `base` (which needs to hold only those rows of the photo resampled to the canvas).
    void paintRows(const QImage& base, uchar* canvas, qsizetype stride, QImage::Format format, int begin,
                   int end) const;

private:
    enum class RowKind { mixed, kept, untouched };
    // What the gradient does to the whole of layer row `row`: keeps every pixel as it is
    // (full strength), makes it transparent (the row leaves the canvas untouched), or varies.
    RowKind _rowKind(int row) const;

    std::optional<ColorMatrixFilter> _filter;
    QSize _canvasSize;
    QRect _region;
    QBrush _gradient;
    // The gradient's position t at the centre of canvas pixel (x, y) is
    // _t0 + _tx·(x + ½) + _ty·(y + ½); below _firstEnd it is all its first colour, above
    // _lastStart all its last.
    double _t0 = 0, _tx = 0, _ty = 0;
    double _firstEnd = -1, _lastStart = 2;
    RowKind _beforeFirstEnd = RowKind::mixed, _afterLastStart = RowKind::mixed;
    QImage::Format _layerFormat = QImage::Format_Invalid; // invalid: nothing to paint
};

} // namespace quilra
