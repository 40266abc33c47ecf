#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace quilra {

// The pan and zoom of the viewer's current page: a transform from the page's picture to the
// page area, with scales from 1 to 8 and the picture always covering the area while zoomed.
class ViewerZoom {
public:
    static constexpr double minScale = 1.0;
    static constexpr double maxScale = 8.0;

    const QTransform& transform() const { return _transform; }
    double scale() const { return _scale; }
    bool zoomed() const { return _scale > 1.05; }

    // The page area's size, which bounds panning.
    void setViewSize(QSizeF size) { _view = size; }

    // Scales to `target` (clamped to 1..8) about `focal`, a point of the page area that
    // stays where it is; changes of less than 0.1 % are ignored. True when it changed.
    bool setScale(double target, QPointF focal);
    bool setScale(double target) { return setScale(target, QPointF(_view.width() / 2, _view.height() / 2)); }
    // Moves the picture by `delta` page-area pixels, as far as its edges allow.
    bool pan(QPointF delta);
    void reset();

    // The largest axis scale of a transform.
    static double axisScale(const QTransform& t);

private:
    QTransform bounded(QTransform t) const;

    QTransform _transform;
    double _scale = 1.0;
    QSizeF _view;
};

} // namespace quilra
