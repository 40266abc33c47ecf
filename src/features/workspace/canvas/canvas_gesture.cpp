/*
 * Turns presses, drags, pinches and scrolls on the editor canvas into edits of the crop, the
 * watermark logo or the guided local mask. start() hit-tests the press against a CanvasScene, in
 * canvas coordinates after subtracting scene.origin, and keeps what later steps need: the drag
 * kind, a grab offset, the starting zoom, the starting crop rectangle or a copy of the scene. Each
 * update() turns the current pointer into a CanvasEdit with only the changed part set, and end()
 * clears that state. Calls run start, any number of updates, then end; update with no drag started
 * returns an empty edit.
 */
#include "features/workspace/canvas/canvas_gesture.h"

#include "domain/crop_math.h"
#include "overlay/layout_math.h"
#include "platform/math/safe_clamp.h"

#include <cmath>
#include <utility>

namespace quilra {

namespace {

// Reaches and margins are in canvas pixels.
constexpr double handleReach = 18;      // mask handles and crop corners
constexpr double midpointReach = 28;    // a linear mask's midpoint
constexpr double segmentSlack = 24;     // near a linear mask's segment
// Compared with the squared normalized ellipse distance, so the body reaches about 7% past the
// outline (the square root of 1.15 is about 1.072).
constexpr double insideEllipse = 1.15;  // a radial mask's body, a little beyond its outline
constexpr double resizeSquare = 22;     // the logo's resize handle
constexpr double panMargin = 4;         // around the crop outside cropping
constexpr double minLogoWidth = 16;
// A scroll of deltaY 120 changes the zoom by 0.3, lowering it for positive deltas.
constexpr double scrollZoomPerPixel = 0.0025;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool within(QPointF a, QPointF b, double reach)
{
    return distance(a, b) <= reach;
}

bool isResize(CanvasDragKind kind)
{
    return kind == CanvasDragKind::resizeTl || kind == CanvasDragKind::resizeTr || kind == CanvasDragKind::resizeBl
        || kind == CanvasDragKind::resizeBr;
}

bool movesLeft(CanvasDragKind kind)
{
    return kind == CanvasDragKind::resizeTl || kind == CanvasDragKind::resizeBl;
}

bool movesTop(CanvasDragKind kind)
{
    return kind == CanvasDragKind::resizeTl || kind == CanvasDragKind::resizeTr;
}

// Requires a non-null guideMask; mask coordinates are fractions of the canvas. The radius handle
// sits on the right edge at centerX + radiusX and is tested before the body, so a press there
// resizes instead of moving.
std::optional<CanvasDragKind> maskHit(const CanvasScene& s, QPointF p, QPointF* grab)
{
    const LocalMask& m = *s.guideMask;
    const double W = s.W();
    const double H = s.H();
    if (m.kind == LocalMaskKind::radial) {
        const QPointF c(m.centerX * W, m.centerY * H);
        const QPointF r((m.centerX + m.radiusX) * W, m.centerY * H);
        if (within(p, r, handleReach))
            return CanvasDragKind::maskRadius;
        // At least one pixel, so the divisions below never divide by zero.
        const double rx = safeClamp(m.radiusX * W, 1.0, W);
        const double ry = safeClamp(m.radiusY * H, 1.0, H);
        const double ex = (p.x() - c.x()) / rx;
        const double ey = (p.y() - c.y()) / ry;
        // Example: rx 100, ry 50, press 100 right of and 10 below the centre gives 1 + 0.04 =
        // 1.04, within 1.15, so it grabs the centre.
        if (within(p, c, handleReach) || ex * ex + ey * ey <= insideEllipse) {
            *grab = p - c;
            return CanvasDragKind::maskCenter;
        }
        return std::nullopt;
    }
    const QPointF a(m.startX * W, m.startY * H);
    const QPointF b(m.endX * W, m.endY * H);
    const QPointF mid = (a + b) / 2;
    if (within(p, a, handleReach))
        return CanvasDragKind::maskLinearStart;
    if (within(p, b, handleReach))
        return CanvasDragKind::maskLinearEnd;
    // The sum-of-distances test accepts points inside an ellipse whose foci are the two ends, so a
    // press near the segment counts as well as one near the midpoint.
    if (within(p, mid, midpointReach) || distance(p, a) + distance(p, b) <= distance(a, b) + segmentSlack) {
        *grab = p - mid;
        return CanvasDragKind::maskLinearMove;
    }
    return std::nullopt;
}

struct Hit {
    CanvasDragKind kind;
    QPointF grab;
};

// The first matching test decides; `p` is in canvas coordinates.
std::optional<Hit> hit(const CanvasScene& s, QPointF p, int pointers)
{
    if (s.maskActive && s.guideMask && pointers == 1) {
        QPointF grab;
        if (const auto kind = maskHit(s, p, &grab))
            return Hit{*kind, grab};
    }
    // The logo is draggable only outside cropping.
    if (!s.cropEditing && s.hasLogo && s.logoActive && pointers == 1) {
        const QRectF box = s.logoBox();
        // The resize square is centred on the box's bottom-right corner and tested first, so the
        // overlap goes to resizing.
        const QRectF square(box.right() - resizeSquare / 2, box.bottom() - resizeSquare / 2, resizeSquare,
                            resizeSquare);
        const auto inside = [p](const QRectF& r) {
            return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
        };
        if (inside(square))
            return Hit{CanvasDragKind::wmResize, p};
        if (inside(box))
            return Hit{CanvasDragKind::wmMove, p - box.topLeft()};
    }
    const bool free = s.crop.preset == CropAspectPreset::free;
    // With a fixed aspect, two or more pointers always pinch-zoom, wherever they land; with free
    // aspect they fall through to the corner and pan tests.
    if (pointers > 1 && !free)
        return Hit{CanvasDragKind::cropZoom, {}};
    const QRectF r = s.cropRect();
    const std::pair<QPointF, CanvasDragKind> corners[] = {
        {r.topLeft(), CanvasDragKind::resizeTl},
        {r.topRight(), CanvasDragKind::resizeTr},
        {r.bottomLeft(), CanvasDragKind::resizeBl},
        {r.bottomRight(), CanvasDragKind::resizeBr},
    };
    // Only the first corner within reach counts; when a corner cannot be resized, the break leads
    // on to the pan test.
    for (const auto& [corner, kind] : corners) {
        if (within(p, corner, handleReach)) {
            if (free || s.cropEditing)
                return Hit{kind, {}};
            break;
        }
    }
    // While cropping a press anywhere pans; otherwise only within 4 px around the crop rectangle.
    if (s.cropEditing || r.adjusted(-panMargin, -panMargin, panMargin, panMargin).contains(p))
        return Hit{CanvasDragKind::cropPan, {}};
    return std::nullopt;
}

} // namespace

// Outside cropping the canvas shows just the crop, so the whole canvas is the rectangle. While
// cropping the photo-pixel source rectangle is scaled onto the canvas: photo width 4000 on a
// canvas 800 wide gives sx 0.2, so a source left of 1000 maps to 200.
QRectF CanvasScene::cropRect() const
{
    if (!cropEditing || photo.isEmpty())
        return QRectF(QPointF(0, 0), canvas);
    const QRectF source = CropMath::sourceRectForConfig(crop, photo.width(), photo.height());
    const double sx = W() / photo.width();
    const double sy = H() / photo.height();
    return QRectF(source.left() * sx, source.top() * sy, source.width() * sx, source.height() * sy);
}

QRectF CanvasScene::logoBox() const
{
    const LayoutBox box = LayoutMath::watermarkBox(watermark, W(), H(), logoAspect);
    return QRectF(box.left, box.top, box.width, box.height);
}

std::optional<CanvasDragKind> CanvasGesture::hitTest(const CanvasScene& scene, QPointF at, int pointers)
{
    if (scene.canvas.isEmpty())
        return std::nullopt;
    const auto h = hit(scene, at - scene.origin, pointers);
    return h ? std::optional(h->kind) : std::nullopt;
}

void CanvasGesture::start(const CanvasScene& scene, QPointF at, int pointers)
{
    // Clears any earlier drag first, so a press that hits nothing leaves none active.
    end();
    if (scene.canvas.isEmpty())
        return;
    const auto h = hit(scene, at - scene.origin, pointers);
    if (!h)
        return;
    _kind = h->kind;
    _grab = h->grab;
    if (_kind == CanvasDragKind::cropZoom)
        _startZoom = scene.crop.zoom;
    if (_kind == CanvasDragKind::cropPan || isResize(*_kind)) {
        _last = at;
        _startRect = scene.cropRect();
    }
    // Outside cropping the canvas displays the free rectangle, which changes during the drag, so
    // the starting scene is kept to map the pointer consistently.
    if (isResize(*_kind) && !scene.cropEditing)
        _startScene = scene;
}

CanvasEdit CanvasGesture::update(const CanvasScene& scene, QPointF at, double scale)
{
    if (!_kind || scene.canvas.isEmpty())
        return {};
    const QPointF p = at - scene.origin;
    switch (*_kind) {
    case CanvasDragKind::maskCenter:
    case CanvasDragKind::maskRadius:
    case CanvasDragKind::maskLinearStart:
    case CanvasDragKind::maskLinearEnd:
    case CanvasDragKind::maskLinearMove:
        return _maskStep(scene, p);
    case CanvasDragKind::cropZoom: {
        // Pinch scale multiplies the zoom at the press: start 2 with scale 1.5 gives 3, scale 3
        // would give 6 and clamps to 5.
        const double zoom = safeClamp(_startZoom.value_or(scene.crop.zoom) * scale, 1.0, 5.0);
        return {.crop = scene.crop.copyWith({.zoom = zoom})};
    }
    case CanvasDragKind::resizeTl:
    case CanvasDragKind::resizeTr:
    case CanvasDragKind::resizeBl:
    case CanvasDragKind::resizeBr:
        // Free crops move the corner; fixed aspects turn the corner drag into zoom. _freeResize
        // takes the raw point because it subtracts the origin of the scene it maps through.
        if (scene.crop.preset == CropAspectPreset::free)
            return _freeResize(scene, at);
        return _cornerZoom(scene, p);
    case CanvasDragKind::cropPan: {
        // Pans by the step since the previous update, so _last advances each time.
        const QPointF delta = at - _last;
        _last = at;
        return _pan(scene, delta);
    }
    case CanvasDragKind::wmMove:
        if (!scene.logoActive)
            return {};
        // Offsets place the logo's top-left as canvas fractions, keeping the pointer's grab point
        // inside the box.
        return {.watermark = scene.watermark.copyWith(
                    {.offsetX = (p.x() - _grab.x()) / scene.W(), .offsetY = (p.y() - _grab.y()) / scene.H()})};
    case CanvasDragKind::wmResize: {
        if (!scene.logoActive || !scene.hasLogo)
            return {};
        // Width runs from the box's left edge to the pointer, between 16 px and the canvas width.
        const double width = safeClamp(p.x() - scene.logoBox().left(), minLogoWidth, scene.W());
        return {.watermark = scene.watermark.copyWith({.widthFraction = width / scene.W()})};
    }
    }
    return {};
}

bool CanvasGesture::end()
{
    // Reports whether a drag was active before clearing.
    const bool wasDragging = _kind.has_value();
    _kind.reset();
    _startZoom.reset();
    _startRect.reset();
    _startScene.reset();
    return wasDragging;
}

CanvasEdit CanvasGesture::scroll(const CanvasScene& scene, double deltaY)
{
    // Scroll zoom applies only to fixed-aspect crops; a zero delta yields no edit.
    if (scene.crop.preset == CropAspectPreset::free || deltaY == 0)
        return {};
    const double zoom = safeClamp(scene.crop.zoom - scrollZoomPerPixel * deltaY, 1.0, 5.0);
    return {.crop = scene.crop.copyWith({.zoom = zoom})};
}

CanvasEdit CanvasGesture::_maskStep(const CanvasScene& s, QPointF p) const
{
    if (!s.maskActive || !s.guideMask)
        return {};
    const double W = s.W();
    const double H = s.H();
    const LocalMask& m = *s.guideMask;
    // Every dragged coordinate is clamped into 0..1 before the whole mask is clamped again.
    const auto unit = [](double v) { return safeClamp(v, 0.0, 1.0); };
    const CanvasDragKind kind = *_kind;
    const QPointF grab = _grab;
    const LocalMask edited = m.copyWith([&](LocalMask& e) {
        switch (kind) {
        case CanvasDragKind::maskCenter:
            e.centerX = unit((p.x() - grab.x()) / W);
            e.centerY = unit((p.y() - grab.y()) / H);
            break;
        case CanvasDragKind::maskRadius: {
            // Both radii take the larger offset fraction: canvas 800×600, centre (400,300),
            // pointer (560,330) gives max(0.2, 0.05) = 0.2.
            const double r = std::max(std::abs(p.x() - m.centerX * W) / W, std::abs(p.y() - m.centerY * H) / H);
            e.radiusX = e.radiusY = safeClamp(r, 0.05, 1.0);
            break;
        }
        case CanvasDragKind::maskLinearStart:
            e.startX = unit(p.x() / W);
            e.startY = unit(p.y() / H);
            break;
        case CanvasDragKind::maskLinearEnd:
            e.endX = unit(p.x() / W);
            e.endY = unit(p.y() / H);
            break;
        case CanvasDragKind::maskLinearMove: {
            const QPointF mid((m.startX + m.endX) / 2 * W, (m.startY + m.endY) / 2 * H);
            // The shift is measured from the mask's current midpoint, so each update moves it by
            // the remaining distance, not cumulatively.
            const QPointF shift = (p - grab) - mid;
            e.startX = unit(m.startX + shift.x() / W);
            e.startY = unit(m.startY + shift.y() / H);
            e.endX = unit(m.endX + shift.x() / W);
            e.endY = unit(m.endY + shift.y() / H);
            break;
        }
        default:
            break;
        }
    });
    return {.mask = edited.clamped()};
}

CanvasEdit CanvasGesture::_freeResize(const CanvasScene& scene, QPointF at) const
{
    const CanvasDragKind kind = *_kind;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double maxX = 0;
    double maxY = 0;
    if (_startScene) {
        // Outside cropping the canvas shows only the free rectangle: the pointer is mapped
        // into photo fractions through the rectangle the drag started on.
        const CanvasScene& s0 = *_startScene;
        const CropConfig f = s0.crop.clampedFree();
        const QPointF p = at - s0.origin;
        // Example: freeLeft 0.2, freeWidth 0.5 and a pointer halfway across gives px 0.45 of the
        // photo.
        const double px = f.freeLeft + p.x() / s0.W() * f.freeWidth;
        const double py = f.freeTop + p.y() / s0.H() * f.freeHeight;
        left = f.freeLeft;
        top = f.freeTop;
        right = f.freeLeft + f.freeWidth;
        bottom = f.freeTop + f.freeHeight;
        (movesLeft(kind) ? left : right) = px;
        (movesTop(kind) ? top : bottom) = py;
        maxX = 1;
        maxY = 1;
    } else {
        const QRectF r = _startRect.value_or(scene.cropRect());
        const QPointF p = at - scene.origin;
        left = r.left();
        top = r.top();
        right = r.right();
        bottom = r.bottom();
        (movesLeft(kind) ? left : right) = p.x();
        (movesTop(kind) ? top : bottom) = p.y();
        maxX = scene.W();
        maxY = scene.H();
    }
    // Swapping lets a corner pass the opposite edge and flip the rectangle instead of giving a
    // negative size.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = safeClamp(left, 0.0, maxX);
    right = safeClamp(right, 0.0, maxX);
    top = safeClamp(top, 0.0, maxY);
    bottom = safeClamp(bottom, 0.0, maxY);
    // Dividing by the maximum turns canvas pixels into fractions; in the photo-fraction branch
    // maxX and maxY are 1.
    const CropConfig changed = scene.crop.copyWith({
        .freeLeft = left / maxX,
        .freeTop = top / maxY,
        .freeWidth = (right - left) / maxX,
        .freeHeight = (bottom - top) / maxY,
    });
    return {.crop = changed.clampedFree()};
}

// Scales the crop width by the pointer's distance from the crop centre over the starting
// half-diagonal; g is the crop's canvas width at zoom 1. Example: g 400, start width 400, d0 250,
// d1 125 gives width 200 and zoom 2.
CanvasEdit CanvasGesture::_cornerZoom(const CanvasScene& scene, QPointF p) const
{
    const QRectF r = _startRect.value_or(scene.cropRect());
    const QPointF c = r.center();
    const double d0 = distance(c, r.bottomRight());
    // A near-zero starting diagonal would blow up the ratio.
    if (d0 <= 1 || scene.photo.isEmpty())
        return {};
    const double d1 = distance(c, p);
    const double w = scene.photo.width();
    const double h = scene.photo.height();
    const CropConfig& crop = scene.crop;
    const QRectF zoomOne = CropMath::sourceRect(crop.aspectFor(w, h), crop.centerX, crop.centerY, w, h, 1);
    const double g = zoomOne.width() * scene.W() / w;
    const double width = safeClamp(r.width() * d1 / d0, g / 5, g);
    // Also rejects NaN.
    if (!(width > 0))
        return {};
    return {.crop = crop.copyWith({.zoom = safeClamp(g / width, 1.0, 5.0)})};
}

CanvasEdit CanvasGesture::_pan(const CanvasScene& scene, QPointF d) const
{
    const double W = scene.W();
    const double H = scene.H();
    const CropConfig& crop = scene.crop;
    if (crop.preset == CropAspectPreset::free) {
        const CropConfig f = crop.clampedFree();
        // While cropping the frame follows the pointer; otherwise the canvas shows the free
        // rectangle, so the photo follows it and the rectangle moves the other way.
        const double fx = scene.cropEditing ? d.x() / W : -d.x() / W * f.freeWidth;
        const double fy = scene.cropEditing ? d.y() / H : -d.y() / H * f.freeHeight;
        return {.crop = f.copyWith({.freeLeft = f.freeLeft + fx, .freeTop = f.freeTop + fy}).clampedFree()};
    }
    const double w = scene.photo.width();
    const double h = scene.photo.height();
    if (!(w > 0) || !(h > 0))
        return {};
    const QRectF source = CropMath::sourceRectForConfig(crop, w, h);
    // Room is how many photo pixels the crop can slide along each axis.
    const double roomX = safeClamp(w - source.width(), 0.0, w);
    const double roomY = safeClamp(h - source.height(), 0.0, h);
    // Photo pixels per canvas pixel of pointer travel: the whole photo spans the canvas
    // while cropping (the frame follows the pointer), the crop spans it otherwise (the photo
    // follows the pointer).
    const double stepX = scene.cropEditing ? d.x() / W * w : -d.x() / W * source.width();
    const double stepY = scene.cropEditing ? d.y() / H * h : -d.y() / H * source.height();
    // Turns the centre fraction into an offset within the room, adds the step, clamps and converts
    // back; with no room it centres. Example: room 1000, centre 0.5, step 100 gives 600/1000 =
    // 0.6.
    const auto place = [](double center, double room, double step) {
        if (!(room > 0))
            return 0.5;
        return safeClamp(safeClamp(center, 0.0, 1.0) * room + step, 0.0, room) / room;
    };
    return {.crop = crop.copyWith({.centerX = place(crop.centerX, roomX, stepX),
                                   .centerY = place(crop.centerY, roomY, stepY)})};
}

} // namespace quilra
