#pragma once

// The pointer gestures of the preview canvas, apart from the widget: which drag a press
// starts, and the record each step of it produces. Positions are in the widget's
// coordinates; the scene says where the canvas lies in them.

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/watermark_config.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quilra {

enum class CanvasDragKind {
    wmMove,
    wmResize,
    cropPan,
    cropZoom,
    resizeTl,
    resizeTr,
    resizeBl,
    resizeBr,
    maskCenter,
    maskRadius,
    maskLinearStart,
    maskLinearEnd,
    maskLinearMove,
};

// What the gestures act on, as of the canvas's last sync.
struct CanvasScene {
    QPointF origin;   // the canvas's top-left corner in widget coordinates
    QSizeF canvas;    // W × H
    QSizeF photo;     // w × h, the photo's pixels
    CropConfig crop;
    WatermarkConfig watermark;
    double logoAspect = 1; // the logo's width / height
    bool hasLogo = false;  // a logo image is given and the source is not none
    bool logoActive = false; // the logo may be dragged
    std::optional<LocalMask> guideMask;
    bool maskActive = false; // the guide mask's handles may be dragged
    bool cropEditing = false;

    double W() const { return canvas.width(); }
    double H() const { return canvas.height(); }
    // The crop on the canvas: the crop's source rectangle scaled onto the canvas while
    // cropping, otherwise the whole canvas (which then shows only the crop).
    QRectF cropRect() const;
    QRectF logoBox() const;
};

// One step's result: at most one record changes.
struct CanvasEdit {
    std::optional<CropConfig> crop;
    std::optional<WatermarkConfig> watermark;
    std::optional<LocalMask> mask;

    bool empty() const { return !crop && !watermark && !mask; }
};

class CanvasGesture {
public:
    // The drag a gesture of `pointers` pointers starting at `at` would begin; none when it
    // would begin none. Also tells the cursor over a point.
    static std::optional<CanvasDragKind> hitTest(const CanvasScene& scene, QPointF at, int pointers);

    void start(const CanvasScene& scene, QPointF at, int pointers);
    // `scale` is the pinch's scale since its start (1 for a single pointer).
    CanvasEdit update(const CanvasScene& scene, QPointF at, double scale = 1.0);
    // True when a drag was in progress.
    bool end();

    std::optional<CanvasDragKind> kind() const { return _kind; }

    // A vertical scroll of `deltaY` pixels (positive: down) zooms a fixed-aspect crop.
    static CanvasEdit scroll(const CanvasScene& scene, double deltaY);

private:
    CanvasEdit _maskStep(const CanvasScene& scene, QPointF p) const;
    CanvasEdit _freeResize(const CanvasScene& scene, QPointF at) const;
    CanvasEdit _cornerZoom(const CanvasScene& scene, QPointF p) const;
    CanvasEdit _pan(const CanvasScene& scene, QPointF delta) const;

    std::optional<CanvasDragKind> _kind;
    QPointF _grab;
    QPointF _last; // widget coordinates
    std::optional<double> _startZoom;
    std::optional<QRectF> _startRect;
    // The scene at the start of a free-rectangle corner drag outside cropping: the view then
    // changes with every step, so the pointer is mapped through the view it started on.
    std::optional<CanvasScene> _startScene;
};

} // namespace quilra
