#include "features/library/viewer_zoom.h"

#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace quilra {

double ViewerZoom::axisScale(const QTransform& t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

bool ViewerZoom::setScale(double target, QPointF focal)
{
    const double t = safeClamp(target, minScale, maxScale);
    const double current = axisScale(_transform);
    if (current <= 0)
        return false;
    const double k = t / current;
    if (std::abs(k - 1) < 0.001)
        return false;
    // Scaling about the focal point is applied after the current transform, so the picture
    // point now under the focal point stays under it whatever the pan and zoom so far.
    const QTransform about = QTransform::fromTranslate(-focal.x(), -focal.y()) * QTransform::fromScale(k, k)
                             * QTransform::fromTranslate(focal.x(), focal.y());
    QTransform next = _transform * about;
    if (axisScale(next) <= minScale + 1e-9)
        next = QTransform();
    _transform = bounded(next);
    _scale = axisScale(_transform);
    return true;
}

bool ViewerZoom::pan(QPointF delta)
{
    const QTransform next = bounded(_transform * QTransform::fromTranslate(delta.x(), delta.y()));
    if (next == _transform)
        return false;
    _transform = next;
    return true;
}

void ViewerZoom::reset()
{
    _transform = QTransform();
    _scale = 1.0;
}

QTransform ViewerZoom::bounded(QTransform t) const
{
    if (_view.isEmpty())
        return t;
    const double s = axisScale(t);
    // The scaled page keeps covering the area: dx in [w − s·w, 0], likewise dy.
    const double dx = safeClamp(t.dx(), _view.width() - s * _view.width(), 0.0);
    const double dy = safeClamp(t.dy(), _view.height() - s * _view.height(), 0.0);
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), dx, dy);
}

} // namespace quilra
