/*
 * Paints the Crop tool's view of a photo. cropRect maps the crop's source rectangle from photo
 * pixels onto a canvas that shows the whole photo. paintPhoto draws that photo through its colour
 * adjustments, local masks and vignette. paintFrame dims everything outside the crop and draws the
 * frame, the thirds guides and the corner handles over it. Both paint methods draw nothing for a
 * null photo or a canvas under one unit on either side, and each saves and restores the painter.
 */
#include "features/workspace/crop_edit_painter.h"

#include "app/theme.h"
#include "domain/adjust_math.h"
#include "domain/crop_math.h"

#include <QPainterPath>

namespace quilra {

namespace {

constexpr double frameWidth = 1.5;
constexpr double guideWidth = 0.8;
constexpr double guideOpacity = double(0x55) / 255;
constexpr double handleRadius = 5;

} // namespace

QRectF CropEditPainter::cropRect(const QSizeF& size) const
{
    if (_photo.isNull())
        return {};
    // Each axis is scaled on its own. For a 4000×3000 photo on an 800×600 canvas, sx = sy = 0.2,
    // so a source of (1000, 500, 2000, 1500) becomes (200, 100, 400, 300).
    const QRectF source = CropMath::sourceRectForConfig(_crop, _photo.width(), _photo.height());
    const double sx = size.width() / _photo.width();
    const double sy = size.height() / _photo.height();
    return QRectF(source.left() * sx, source.top() * sy, source.width() * sx, source.height() * sy);
}

void CropEditPainter::paint(QPainter& canvas, const QSizeF& size) const
{
    paintPhoto(canvas, size);
    paintFrame(canvas, size);
}

void CropEditPainter::paintPhoto(QPainter& canvas, const QSizeF& size) const
{
    // Written as `!(x >= 1)` so that a NaN size is rejected as well as one that is too small.
    if (_photo.isNull() || !(size.width() >= 1) || !(size.height() >= 1))
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF whole(_photo.rect());
    AdjustMath::photoPaint(_adjust).drawImageRect(canvas, _photo, whole, size);
    AdjustMath::paintLocalMasks(canvas, _adjust, _photo, size, whole);
    AdjustMath::paintVignette(canvas, size, _adjust);
    canvas.restore();
}

void CropEditPainter::paintFrame(QPainter& canvas, const QSizeF& size) const
{
    if (_photo.isNull() || !(size.width() >= 1) || !(size.height() >= 1))
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);

    const QRectF crop = cropRect(size);
    QPainterPath outside;
    // With odd-even filling, the two nested rectangles fill only the ring between them, so the
    // scrim darkens the outside and leaves the crop itself clear.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(QPointF(0, 0), size));
    outside.addRect(crop);
    canvas.fillPath(outside, QColor(0, 0, 0, 0x99)); // a scrim, not a palette colour

    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(QuilraTheme::gold(), frameWidth));
    canvas.drawRect(crop);

    canvas.setPen(QPen(QuilraTheme::withOpacity(ThemeRole::Text, guideOpacity), guideWidth));
    // i = 1 and 2 place one line at each third across and down, which splits the crop into nine
    // cells.
    for (int i = 1; i <= 2; ++i) {
        const double x = crop.left() + crop.width() * i / 3;
        const double y = crop.top() + crop.height() * i / 3;
        canvas.drawLine(QPointF(x, crop.top()), QPointF(x, crop.bottom()));
        canvas.drawLine(QPointF(crop.left(), y), QPointF(crop.right(), y));
    }

    for (const QPointF& corner : {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()}) {
        // Each handle is a gold disc with a text-coloured outline of the same radius. Pen and
        // brush are swapped for every corner because the fill needs no pen and the outline needs
        // no brush.
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QuilraTheme::gold());
        canvas.drawEllipse(corner, handleRadius, handleRadius);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(QuilraTheme::text(), 1));
        canvas.drawEllipse(corner, handleRadius, handleRadius);
    }
    canvas.restore();
}

bool CropEditPainter::shouldRepaint(const CropEditPainter& previous) const
{
    // The photo is compared by cacheKey, not by its pixels, so a different image with equal pixels
    // still counts as a change.
    return _photo.cacheKey() != previous._photo.cacheKey() || !(_crop == previous._crop)
        || !(_adjust == previous._adjust);
}

} // namespace quilra
