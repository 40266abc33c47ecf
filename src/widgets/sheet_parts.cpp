/*
 * Shapes and paints bottom sheets: topRoundedPath traces a rectangle with only its top corners
 * rounded, paintSheetPanel fills and outlines that path, and SheetHandle draws the grab bar.
 */
#include "widgets/sheet_parts.h"

#include "app/theme.h"

#include <QPainter>
#include <QPen>

namespace quilra {

QPainterPath topRoundedPath(const QRectF& r, qreal radius)
{
    QPainterPath path;
    // Starts at the bottom-left, climbs to the first arc, and each negative sweep turns clockwise
    // from 180 to 90 and from 90 to 0 degrees.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    // Closing runs the path straight along the bottom edge.
    path.closeSubpath();
    return path;
}

void paintSheetPanel(QPainter& p, const QRectF& r, qreal radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel past the right and bottom edges, so the outline of those sides is clipped away.
    const QPainterPath path = topRoundedPath(r.adjusted(0, 0, 1, 1), radius);
    p.fillPath(path, QuilraTheme::raised());
    p.setPen(QPen(QuilraTheme::hairline(), 1));
    p.drawPath(path);
}

SheetHandle::SheetHandle(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(20);
}

void SheetHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QuilraTheme::hairline());
    // A 36 × 4 bar, centred, 8 pixels below the top of the 20-pixel handle; a corner radius of 2,
    // half its height, gives it round ends.
    p.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
}

} // namespace quilra
